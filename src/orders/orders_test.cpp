/*
 * Checks the forward-only status rule against a test database, and the matching of items against a
 * literal order.
 */
#include <gtest/gtest.h>

#include "db/testing.h"
#include "orders/cache.h"
#include "orders/replay.h"

namespace pos::orders {
namespace {

TEST(OrderCache, AStatusOnlyMovesForward) {
  db::TestCounter counter;
  // Each case gives the status stored first, the one that arrives next and the one that must
  // remain. REJECTED (9) holds against CANCELLED (8), while on_hold replaces placed because both
  // rank 0.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"confirmed", "NEW", "ACCEPTED"},        {"READY", " delivered ", "HANDED_OVER"},
      {"COMPLETED", "CANCELLED", "CANCELLED"}, {"REJECTED", "CANCELLED", "REJECTED"},
      {"placed", "on_hold", "ON_HOLD"},        {"CUSTOMER_REVIEW", "", "CUSTOMER_REVIEW"}};
  for (const auto& [first, second, kept] : cases) {
    // The first status doubles as the order's id, which gives each case its own row; the blank id
    // forces the fallback to orderId.
    store_online_orders(counter.state, {Json::object({{"id", " "}, {"orderId", first}, {"status", first}}),
                                        Json::object({{"id", first}, {"status", second}})});
    const auto row = counter.db.row("SELECT status,payload_json FROM online_orders WHERE id=?1", first);
    EXPECT_EQ(row.text(0), kept);
    EXPECT_EQ(row.parsed_json(1)["status"], kept);
  }
}

TEST(OrderReplay, ASavedChangeMustNameExactlyOneItem) {
  const auto order = R"({"items":[{"id":"i1","productId":"twice"},{"id":"i2","productId":"twice"},
                                  {"id":"i3","productId":"once"},{"productId":"nameless"}]})"_json;
  EXPECT_EQ(find_order_item(order, "i2"), "i2");
  EXPECT_EQ(find_order_item(order, "once"), "i3");
  // One item matches "nameless", but it has no id to return.
  for (const auto* key : {"twice", "unknown", "nameless"})
    EXPECT_NE(failure_of([&] { find_order_item(order, key); }), "") << key;
}

}  // namespace
}  // namespace pos::orders
