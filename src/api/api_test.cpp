#include <gtest/gtest.h>

#include "api/request.h"
#include "base/testing.h"

namespace pos::api {
namespace {

TEST(ApiError, CarriesTheServersMessageCodeAndDetails) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"message":"No","error":"Other"})", "No"},
      {R"({"message":7,"error":"Other"})", "Other"},
      {"[1]", "Request failed"},
      {R"({"code":"X"})", R"({"code":"X","details":null,"message":"Request failed"})"},
      {R"({"items":null,"details":[1],"message":""})", R"({"code":"","details":null,"message":""})"},
      {R"({"code":"X","expectedSequence":12,"message":"m"})", R"({"code":"X","details":null,"message":"m"})"},
      {R"({"code":"CASHIER_ACTIVITY_SEQUENCE_CONFLICT","expectedSequence":12,"sessionId":"s","message":"m"})",
       R"({"code":"CASHIER_ACTIVITY_SEQUENCE_CONFLICT","details":null,"expectedSequence":12,"message":"m"})"},
  };
  for (const auto& [body, message] : cases) {
    EXPECT_EQ(ApiError::from_reply(409, Json::parse(body)).text(), std::string("API error 409: ") + message);
  }
}

TEST(Request, AnUnusableAddressIsANetworkError) {
  const AppState state{.api_base_url = "no address"};
  EXPECT_TRUE(
      failure_of([&] { get_json(state, "/merchant/store", "token"); }).starts_with("Network error: "));
}

TEST(Url, JoinsAndEncodes) {
  EXPECT_EQ(api_url("https://a.example/v1///", "/me"), "https://a.example/v1/me");
  EXPECT_EQ(percent_encode_bytes("aZ9-._~ /é"), "aZ9-._~%20%2F%C3%A9");
  EXPECT_EQ(url_origin("https://A.example:443/api/"), "https://a.example");
  EXPECT_EQ(url_origin("http://a.example:81/api"), "http://a.example:81");
  EXPECT_EQ(url_origin("/api"), std::nullopt);
}

TEST(Url, AReferenceMayNotLeaveTheOrigin) {
  const auto* base = "https://a.example/api/v1";
  EXPECT_EQ(resolve_on_same_origin(base, "/media/a b.png"), "https://a.example/media/a%20b.png");
  EXPECT_EQ(resolve_on_same_origin(base, "a.png"), "https://a.example/api/a.png");
  EXPECT_EQ(resolve_on_same_origin(base, "https://a.example:443/a.png"), "https://a.example/a.png");
  for (const auto* reference :
       {"//b.example/a.png", "http://a.example/a.png", "https://a.example:8443/a.png",
        "https://user@a.example/a.png", "https://a.example@b.example/", "file:///etc/passwd"}) {
    EXPECT_EQ(resolve_on_same_origin(base, reference), std::nullopt) << reference;
  }
}

}  // namespace
}  // namespace pos::api
