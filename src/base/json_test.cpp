/*
 * Checks the JSON text layer from both ends: the exact characters dump() writes, and what parse()
 * accepts or refuses, with the words of the refusal. Layout is tested with chosen numbers, then
 * with random round trips. Refusals go through failure_of, which turns a thrown Error into its
 * message so that it can be compared as text.
 */
#include <gtest/gtest.h>

#include <random>

#include "base/testing.h"

namespace pos {
namespace {

TEST(Json, WritesDoublesInTheHashedLayout) {
  const std::pair<double, const char*> cases[] = {
      {0, "0.0"},          {-0.0, "-0.0"},     {100, "100.0"},
      {12.5, "12.5"},      {0.05, "0.05"},     {0.00001, "0.00001"},
      {1e-6, "1e-6"},      {1.5e-7, "1.5e-7"}, {1e15, "1000000000000000.0"},
      {1e16, "1e+16"},     {5e-324, "5e-324"}, {0.1 + 0.2, "0.30000000000000004"},
      {2.5e20, "2.5e+20"}, {INFINITY, "null"}};
  for (const auto& [number, text] : cases) EXPECT_EQ(Json(number).dump(), text);
}

TEST(Json, EveryDoubleReadsBackAsItself) {
  std::mt19937_64 random(1);
  for (int i = 0; i < 20'000; ++i) {
    // Random bits also give subnormals and, about once in 2048 draws, an infinity or NaN, which
    // are written as null. The fixed seed makes a failure repeatable.
    const Json number = std::bit_cast<double>(random());
    ASSERT_EQ(Json::parse(number.dump()), number);
  }
}

TEST(Json, TextIsCanonical) {
  // The repeated key `a` keeps its last value. Members come out in byte order: B (0x42), a (0x61),
  // z (0x7a), then é, whose first byte is 0xC3.
  const auto value =
      R"( {"z":1e2, "é":"/\u0001\n\u007f", "a":0, "a":[2.0, 2, -3, 18446744073709551615], "B":{}} )"_json;
  EXPECT_EQ(value.dump(),
            "{\"B\":{},\"a\":[2.0,2,-3,18446744073709551615],\"z\":100.0,\"é\":\"/\\u0001\\n\x7f\"}");
  // A floating 2.0 and an integer 2 are different values, but signedness does not matter: 2 equals
  // 2u.
  EXPECT_NE(value["a"][0], value["a"][1]);
  EXPECT_EQ(value["a"][1], 2u);
  EXPECT_TRUE(value["missing"][7]["deeper"].is_null());
}

TEST(Json, RefusesBadTextWithoutQuotingIt) {
  const std::pair<std::string, const char*> cases[] = {
      {"", "EOF while parsing a value"},
      {R"({"password":hunter2})", "expected value"},
      {"\"\xff\"", "expected value"},
      {"1e999", "expected value"},
      {"{} x", "trailing characters"},
      {R"({"query":"\ud800"})", "lone leading surrogate in hex escape"},
      {R"(["\udc00x"])", "lone leading surrogate in hex escape"},
      {std::string("{}\0x", 4), "expected value"},
      {std::string(100'000, '['), "recursion limit exceeded"}};
  for (const auto& [text, reason] : cases) {
    const auto failure = failure_of([&text = text] { Json::parse(text); });
    EXPECT_EQ(failure.substr(0, failure.find(" at line")), reason);
  }
  // Column 10 is the closing quote of the second key, so the refusal comes before its value is
  // read.
  EXPECT_EQ(failure_of([] { Json::parse(R"({"a":1,"a":2})", Json::RepeatedKeys::kRefuse); }),
            "duplicate field `a` at line 1 column 10");
  EXPECT_EQ(Json::parse(R"("\ud83d\ude00")").text(), "\xF0\x9F\x98\x80");
}

TEST(Json, KeepsWhatCameBeforeAFault) {
  EXPECT_EQ(Json::read_before_error(R"({"id":7,"args":{"query":"\ud800"}})")["id"], Json(7));
  // Here `id` stands after the fault, so it is not kept.
  EXPECT_TRUE(Json::read_before_error(R"({"args":"\ud800","id":7})")["id"].is_null());
  EXPECT_TRUE(Json::read_before_error("").is_null());
}

}  // namespace
}  // namespace pos
