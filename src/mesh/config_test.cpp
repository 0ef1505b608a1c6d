#include "mesh/config.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "db/device.h"
#include "db/testing.h"

namespace pos::mesh {
namespace {

constexpr std::string_view kConfigKey = "automatic_counter_mesh_v1";
constexpr std::string_view kKey = "-----BEGIN PRIVATE KEY-----";

Config enrolment() {
  return {.cluster_id = "c",
          .merchant_id = "m",
          .store_id = "s",
          .node_id = "7",
          .bootstrap_id = "1",
          .certificate = "CERT",
          .private_key = std::string(kKey),
          .credential = "secret",
          .nodes = {{"1", "d1", "r1"}, {"7", "d7", "r7"}}};
}

// A stored enrolment with its secrets in the clear; `nodes` and `extra` stand at the end.
std::string stored(std::string_view nodes = R"([{"id":"1","deviceId":"d1","registerId":"r1"}])",
                   std::string_view extra = "") {
  return fmt::format(R"({{"clusterId":"c","merchantId":"m","storeId":"s","nodeId":"7","bootstrapId":"1",)"
                     R"("certificate":"CERT","privateKey":"{}","credential":"secret"{}{}}})",
                     kKey, nodes.empty() ? "" : fmt::format(R"(,"nodes":{})", nodes), extra);
}

TEST(MeshConfig, TheEnrolmentKeepsItsSecretsProtectedAndReadsBackWhole) {
  db::TestCounter counter;
  store_mesh_config(counter.db, enrolment());
  const auto text = *db::read_device_setting(counter.db, kConfigKey);
  EXPECT_EQ(text.find(kKey), std::string::npos);
  EXPECT_EQ(text.find("secret"), std::string::npos);
  EXPECT_TRUE(text.starts_with(R"({"clusterId":"c","merchantId":"m","storeId":"s","nodeId":"7",)"));
  EXPECT_TRUE(text.ends_with(R"("nodes":[{"id":"1","deviceId":"d1","registerId":"r1"},)"
                             R"({"id":"7","deviceId":"d7","registerId":"r7"}]})"));
  EXPECT_EQ(to_json_text(*read_mesh_config(counter.db)), to_json_text(enrolment()));
}

TEST(MeshConfig, AStoredEnrolmentIsReadByTheRulesOfText) {
  auto one_node = enrolment();
  one_node.nodes.pop_back();
  const std::string expected = to_json_text(one_node);
  auto no_nodes = one_node;
  no_nodes.nodes.clear();
  const std::pair<std::string, std::string> cases[] = {
      {stored(), expected},
      {stored(R"([{"id":"1","deviceId":"d1","registerId":"r1","port":1}])", R"(,"note":"x")"), expected},
      {stored("[]"), to_json_text(no_nodes)},
      {fmt::format(R"(["c","m","s","7","1","CERT","{}","secret",[["1","d1","r1"]]])", kKey), expected},
      {stored(""), "missing field `nodes` at line 1 column 165"},
      {stored("null"), "invalid type: null, expected a sequence at line 1 column 177"},
      {stored(R"([{"id":1,"deviceId":"d1","registerId":"r1"}])"),
       "invalid type: integer `1`, expected a string at line 1 column 181"},
      {stored(R"([{"id":"1","deviceId":"d1"}])"), "missing field `registerId` at line 1 column 200"},
      {R"({"clusterId":"c","nodeId":7})", "invalid type: integer `7`, expected a string at line 1 column 27"},
      {R"({"clusterId":"c","clusterId":"d"})", "duplicate field `clusterId` at line 1 column 28"},
      {R"(["c","m"])", "invalid length 2, expected struct Config with 9 elements at line 1 column 9"},
      {stored() + "\n", expected},
      {stored() + "x", fmt::format("trailing characters at line 1 column {}", stored().size() + 1)},
  };
  for (const auto& [text, outcome] : cases) {
    db::TestCounter counter;
    db::write_device_setting(counter.db, kConfigKey, text);
    std::string read;
    const auto failure = failure_of([&] { read = to_json_text(*read_mesh_config(counter.db)); });
    EXPECT_EQ(failure.empty() ? read : failure, outcome) << text;
  }
}

}  // namespace
}  // namespace pos::mesh
