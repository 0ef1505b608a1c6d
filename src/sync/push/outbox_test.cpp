#include "sync/push/outbox.h"

#include <gtest/gtest.h>

namespace pos::sync {
namespace {

TEST(RegisterChoice, TheNameBeforeTheDashChoosesInEitherDirection) {
  const auto registers = Json::parse(R"([{"id":"r1","name":"Counter 1"},{"id":"r2","name":" counter 2"},
                                          {"id":"r3","name":"Back office - stock"},{"id":"r4"}])")
                             .items();
  const std::pair<std::string_view, const char*> cases[] = {
      {"Counter 2 - Front", "r2"},  // the wanted key is "counter 2"
      {"COUNTER 1", "r1"},
      {"counter", "r1"},        // a register whose key begins with the wanted one
      {"Back office 7", "r3"},  // the wanted key begins with the register's
      {"", "r1"},               // nothing wanted: the first with a name
      {"Kiosk", "r1"},          // nothing matches: the first of all
  };
  for (const auto& [wanted, chosen] : cases)
    EXPECT_EQ(choose_register(registers, wanted)["id"], chosen) << wanted;

  const auto unnamed_first = Json::parse(R"([{"id":"r4"},{"id":"r1","name":"Counter 1"}])").items();
  EXPECT_EQ(choose_register(unnamed_first, "")["id"], "r1");
  EXPECT_EQ(choose_register(unnamed_first, "Kiosk")["id"], "r4");
  EXPECT_TRUE(choose_register({}, "Counter 1").is_null());
}

}  // namespace
}  // namespace pos::sync
