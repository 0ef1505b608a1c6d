/*
 * Tests the error texts, the request functions and the URL helpers. The request tests run against
 * CannedCloud, a small server on a thread of its own that hands out prepared replies in order and
 * records each request. Each reply serves one connection, so a test must make as many calls as it
 * prepared replies, and in the same order. Failures are compared by their text, because callers
 * see them that way.
 */
#include <arpa/inet.h>
#include <fmt/core.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "api/request.h"
#include "base/debug_log.h"
#include "base/testing.h"
#include "base/text.h"

namespace pos::api {
namespace {

// Answers each connection on loopback with the next of its replies, and keeps what was asked.
class CannedCloud {
 public:
  explicit CannedCloud(std::vector<std::string> replies) : listener_(::socket(AF_INET, SOCK_STREAM, 0)) {
    // Port 0 lets the system pick a free port, which getsockname reads back below for base_url.
    sockaddr_in address{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(INADDR_LOOPBACK)}};
    socklen_t size = sizeof address;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size);
    ::listen(listener_, 8);
    // The limit also ends a waiting accept, so the destructor's join cannot hang for good when a
    // test makes too few calls.
    const timeval patience{.tv_sec = 5, .tv_usec = 0};  // so that a request never made fails the test
    ::setsockopt(listener_, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    // Started last, when the socket listens and every member exists. The thread uses requests_,
    // which is declared after server_, so starting it in the initialiser list would be too early.
    server_ = std::thread([this, replies = std::move(replies)] {
      for (const auto& reply : replies) answer(reply);
    });
  }
  ~CannedCloud() {
    // The thread must end before the socket is closed, as it still accepts on it. This waits until
    // each reply was sent or its wait ran out.
    server_.join();
    ::close(listener_);
  }

  // The trailing slashes are there to be collapsed: the tests expect "/api/v1/shop" in the request
  // line.
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api/v1///"; }
  // Returns a copy made under the lock, as the server thread may still be adding.
  std::vector<std::string> requests() {
    const std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void answer(const std::string& reply) {
    const int connection = ::accept(listener_, nullptr, nullptr);
    // No client came within the time limit. This reply is dropped and the next one gets its turn.
    if (connection < 0) return;
    std::string request;
    char block[4096];
    // The whole request is read, so that closing the connection resets nothing that the client still sends.
    while (!request_is_whole(request)) {
      const auto count = ::read(connection, block, sizeof block);
      if (count <= 0) break;
      request.append(block, count);
    }
    {
      // Recorded before the reply is sent, so a client that has its answer will find its request
      // in the list.
      const std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    ::write(connection, reply.data(), reply.size());
    ::close(connection);
  }

  // Whole means the head, the blank line and as many body bytes as the head announces. With the
  // head ending at 100 and a length of 12, that takes 116 bytes.
  static bool request_is_whole(const std::string& request) {
    const auto head_end = request.find("\r\n\r\n");
    if (head_end == std::string::npos) return false;
    const auto length_at = request.find("Content-Length: ");
    // Without the header, find gives npos, which is never below head_end, so the body counts as
    // empty. The 16 is the length of the searched text, and stoul stops at the line's end.
    const auto body_size = length_at < head_end ? std::stoul(request.substr(length_at + 16)) : 0;
    return request.size() >= head_end + 4 + body_size;
  }

  int listener_;
  int port_ = 0;
  std::mutex mutex_;
  std::thread server_;
  std::vector<std::string> requests_;
};

// The length is taken from the body, so the two always agree. "Connection: close" makes the client
// connect anew for its next call, since the server answers one request per connection.
std::string reply(std::string_view status, std::string_view body = "") {
  return fmt::format("HTTP/1.1 {}\r\nContent-Length: {}\r\nConnection: close\r\n\r\n{}", status, body.size(),
                     body);
}

struct Shop {
  std::string name;

  // Describes the shape that get_json<Shop> expects; a JSON text in place of the object must fail
  // against it.
  static constexpr auto json() { return record("Shop", field("name", &Shop::name)); }
};

TEST(ApiError, CarriesTheServersMessageCodeAndDetails) {
  // In turn: message before error, a message that is no string, a body that is no object, a code
  // alone, a null "items" that hides the details, a sequence under another code, and a conflict
  // whose session id is no UUID. The expected JSON has its members in alphabetical order.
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

TEST(Request, EveryAnswerBecomesAValueOrOneOfThreeFailures) {
  // One reply for each of the five calls below, in order.
  CannedCloud cloud({reply("200 OK", R"({"name":"Tea"})"), reply("204 No Content"),
                     reply("500 Internal Server Error", "<html>down</html>"),
                     reply("401 Unauthorized", R"({"message":"Expired"})"), reply("200 OK", R"("Tea")")});
  const AppState state{.api_base_url = cloud.base_url()};
  // Must precede the calls, since their log entries are checked afterwards.
  configure_debug_log(true);

  EXPECT_EQ(get_json<Shop>(state, "/shop?id=7", "").name, "Tea");
  // A success without a body still counts as a decode failure, because there is no JSON to return.
  EXPECT_EQ(failure_of([&] { post_json(state, "/shop", std::nullopt, Json::object()); }),
            "API response error: empty response");
  // The body decides here: HTML is no JSON, so status 500 ends as a decode failure and not as an
  // HTTP one.
  EXPECT_TRUE(failure_of([&] { get_json(state, "/shop", "t"); }).starts_with("API response error: "));
  EXPECT_EQ(failure_of([&] { get_json(state, "/shop", "t"); }), "API error 401: Expired");
  // Valid JSON of the wrong shape. The log tells it from the cases above by its kind,
  // "response-shape-decode".
  EXPECT_TRUE(failure_of([&] { get_json<Shop>(state, "/shop", "t"); }).starts_with("API response error: "));

  // The entries of each request, in order.
  std::vector<std::string> logged;
  for (const auto& entry : drain_debug_log()) {
    // Drops the first four characters that the event names begin with.
    const auto name = entry["event"].text().substr(4);
    // Each "request" entry starts a new line, so it must come first for every call. Later entries
    // are joined to the last line.
    if (name == "request") logged.emplace_back();
    logged.back() += (logged.back().empty() ? "" : " ") + name;
    if (entry["detail"].contains("kind")) logged.back() += ":" + entry["detail"]["kind"].text();
  }
  EXPECT_EQ(logged, (std::vector<std::string>{
                        "request headers response", "request headers error:response-json-decode",
                        "request headers error:response-json-decode", "request headers response",
                        "request headers response error:response-shape-decode"}));

  // One slash between the base and the path; "Bearer " even with an empty token, and nothing without one.
  const auto requests = cloud.requests();
  // Stops the test here if a call is missing, as the lines below index into the list.
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_TRUE(requests[0].starts_with("GET /api/v1/shop?id=7 HTTP/1.1\r\n"));
  EXPECT_TRUE(contains(requests[0], "Authorization: Bearer"));
  EXPECT_TRUE(requests[1].starts_with("POST /api/v1/shop HTTP/1.1\r\n"));
  EXPECT_FALSE(contains(requests[1], "Authorization"));
}

TEST(Request, TheCloudAnswersWithARefusalButNotWithAFailureOfItsOwn) {
  // The second reply is HTML and still counts as an answer, so it is the status that matters and
  // not the body. Only the 503 and the unusable address give false.
  CannedCloud cloud({reply("404 Not Found", R"({"message":"Cannot GET"})"),
                     reply("405 Method Not Allowed", "<html>POST only</html>"),
                     reply("503 Service Unavailable", R"({"message":"Down"})"), reply("200 OK", "{}")});
  const AppState state{.api_base_url = cloud.base_url()};
  EXPECT_TRUE(cloud_answers(state));
  EXPECT_TRUE(cloud_answers(state));
  EXPECT_FALSE(cloud_answers(state));
  EXPECT_TRUE(cloud_answers(state));
  EXPECT_FALSE(cloud_answers({.api_base_url = "no address"}));
}

TEST(Url, JoinsAndEncodes) {
  EXPECT_EQ(api_url("https://a.example/v1///", "/me"), "https://a.example/v1/me");
  // Letters, digits and "-._~" stay as they are. The slash is encoded too, and "é" becomes two
  // escapes, one for each UTF-8 byte.
  EXPECT_EQ(percent_encode_bytes("aZ9-._~ /é"), "aZ9-._~%20%2F%C3%A9");
  // The host is lowered and the scheme's default port dropped, so that equal origins compare
  // equal. Port 81 is not the default for http and stays.
  EXPECT_EQ(url_origin("https://A.example:443/api/"), "https://a.example");
  EXPECT_EQ(url_origin("http://a.example:81/api"), "http://a.example:81");
  EXPECT_EQ(url_origin("/api"), std::nullopt);
}

TEST(Url, AReferenceMayNotLeaveTheOrigin) {
  const auto* base = "https://a.example/api/v1";
  EXPECT_EQ(resolve_on_same_origin(base, "/media/a b.png"), "https://a.example/media/a%20b.png");
  // A relative path replaces the last segment of the base, so "v1" gives way to "a.png".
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
