#include "base/debug_log.h"

#include <gtest/gtest.h>

#include "base/redaction.h"
#include "base/testing.h"

namespace pos {
namespace {

TEST(DebugLog, HidesSecretsWhereverTheyAre) {
  const std::pair<Json, Json> cases[] = {
      {R"({"REFRESH-TOKEN":{"a":1},"name":"Ali","productName":"Tea"})"_json,
       R"({"REFRESH-TOKEN":"[REDACTED]","name":"[REDACTED]","productName":"Tea"})"_json},
      {R"(["BEARER abc","a@b","eyJhbGci","plain"])"_json,
       R"(["[REDACTED TEXT]","[REDACTED TEXT]","[REDACTED TEXT]","plain"])"_json},
      {R"({"token":"t","n":1})", R"({"token":"[REDACTED]","n":1})"_json},
      {"[[[[[[[1]]]]]]]"_json, R"([[[[[[["[Depth limit]"]]]]]]])"_json}};
  for (const auto& [detail, stored] : cases) EXPECT_EQ(redact_json(detail), stored);
}

TEST(DebugLog, StaysSmallAndRecordsOnlyWhileOn) {
  EXPECT_FALSE(log_api_request("GET", "/early", nullptr));
  configure_debug_log(true);
  for (int n = 0; n < 200; ++n) write_debug_entry("count", Json::object({{"n", n}}));
  const auto trace = log_api_request("GET", "/stores?id=7", nullptr);
  log_api_response(trace, 200, Json::Array(10, std::string(1000, 'x')));

  const auto entries = drain_debug_log();
  ASSERT_EQ(entries.size(), 200u);
  EXPECT_EQ(entries[0]["detail"]["n"], 2);
  EXPECT_EQ(entries[198]["detail"]["path"], "/stores");
  EXPECT_EQ(entries[199]["detail"]["summary"], "Large payload omitted");
  EXPECT_EQ(entries[199]["detail"]["httpStatus"], 200);

  write_debug_entry("dropped", Json::object());
  configure_debug_log(false);
  EXPECT_TRUE(drain_debug_log().empty());
}

}  // namespace
}  // namespace pos
