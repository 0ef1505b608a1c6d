/*
 * Tests the register sessions and the inventory update against a test database, mostly by
 * comparing the exact text of a refusal and then checking that the tables did not change. The
 * accepted cases check stored values, logged event kinds and queued mutations. Steps within a test
 * build on one another, so their order matters.
 */
#include <gtest/gtest.h>

#include "sales/inventory.h"
#include "sales/testing.h"

namespace pos::sales {
namespace {

struct Registers : testing::Test, TestTill {};

// Each refusal comes from a different check, as the four messages show. The fixture's own session,
// shift, must remain the only one and stay bound to the device.
TEST_F(Registers, ARefusedOpeningLeavesNoSession) {
  const auto refusal = [&](std::optional<std::string> id, double cash) {
    return failure_of([&] { open_register_session(state, {.register_id = id, .opening_cash = cash}); });
  };
  EXPECT_EQ(refusal(std::nullopt, 0), "Select a synced backend register before opening POS.");
  EXPECT_EQ(refusal("", 0), "Original register identity is incomplete.");
  EXPECT_EQ(refusal(till, -1), "Enter a valid cash amount.");
  // The amount has three decimals and is refused with another message than a negative one.
  EXPECT_EQ(refusal(till, 100.255), "Saved register opening cash is invalid. Nothing was changed.");
  EXPECT_EQ(count("register_sessions"), 1);
  EXPECT_EQ(db.value<std::string>("SELECT session_id FROM device_sync_state"), shift);
}

// The variance is the counted less the expected cash: 95.5 - 100 = -4.5. The identical second
// close is accepted but must log nothing more, and a third with other cash must not replace the
// 95.5.
TEST_F(Registers, TheFirstCountStandsAndLogsOneVariance) {
  close_register_session(state, {shift, 95.5, 100, -4.5});
  close_register_session(state, {shift, 95.5, 100, -4.5});
  EXPECT_EQ(failure_of([&] {
              close_register_session(state, {shift, 100, 100, 0});
            }),
            "Register request already saved with different cash.");
  EXPECT_EQ(kinds(), "REGISTER_OPEN REGISTER_CLOSE CASH_VARIANCE");
  EXPECT_EQ(db.value<double>("SELECT closing_cash FROM register_sessions"), 95.5);
}

// The product costs 10. Five less a discount of 5 make 45 in cash, two make 20 by BANK, which
// counts as card, and three make 30 on credit: 95 in all.
TEST_F(Registers, TheSummaryCountsOnlyCashInTheDrawer) {
  const auto cash = sell(checkout({{"a", 5}}, 5));
  const auto card = sell(checkout({{"a", 2}}, 0, "BANK"));
  const auto credit = sell(checkout({{"a", 3}}, 0, "CREDIT"));
  const auto refund = [&](const std::string& sale, const char* method, double total,
                          const Json& payload = {}) {
    db.run("INSERT INTO returns_refunds(id,sale_id,method,total_amount,payload_json) VALUES(?1,?2,?3,?4,?5)",
           new_uuid(), sale, method, total, payload.dump());
  };
  refund(cash, "Original payment", 9);
  refund(card, "Original payment", 10);
  // Of this refund of 10, only 4 is paid in cash, and in the session named later, not in that of
  // the sale.
  refund(credit, "Credit settlement", 10,
         R"({"refundSessionId":"later","creditSettlement":{"cashRefund":4}})"_json);

  // All three refunds belong to sales of this shift, so refunds is 9 + 10 + 10 = 29. The drawer
  // lost only the 9 here: 100 + 45 - 9 = 136.
  EXPECT_EQ(to_json(register_close_summary(state, shift, 100)),
            R"({"cashSales":45.0,"cardSales":20.0,"easypaisaSales":0.0,"creditSales":30.0,"refunds":29.0,
                "discounts":5.0,"totalSales":95.0,"expectedCash":136.0,"transactionCount":3})"_json);
  // The later session has no sales but paid out the 4, so 100 - 4 = 96. Over all sessions it is
  // 100 + 45 - 9 - 4 = 132.
  EXPECT_EQ(register_close_summary(state, "later", 100).expected_cash, 96);
  EXPECT_EQ(register_close_summary(state, std::nullopt, 100).expected_cash, 132);

  // A query that fails must surface as an error and not as a refund figure of zero. This comes
  // last because it breaks the table.
  db.execute("ALTER TABLE returns_refunds DROP COLUMN total_amount");
  EXPECT_NE(failure_of([&] { register_close_summary(state, shift, 100); }), "");
}

struct Inventory : testing::Test, activity::TestShop {};

TEST_F(Inventory, OnlyAPermittedChangeOfPlainStockIsStoredAndQueued) {
  const auto refusal = [&](const InventoryUpdateInput& input) {
    return failure_of([&] { update_local_inventory(state, input); });
  };
  EXPECT_EQ(refusal({"a", store, 5}), "You do not have permission to adjust inventory.");
  // Grants the permission, so that the refusals below come from the checks on store, quantity and
  // product.
  db.execute(R"(UPDATE auth_session SET permissions_json='["pos","inventory"]';
                UPDATE products SET details_json='{"stockUnitConfig":{}}' WHERE id='b')");
  EXPECT_EQ(refusal({"a", "other", 5}), "Inventory store does not match the signed-in merchant.");
  EXPECT_EQ(refusal({"a", store, 5, -1}),
            "Stock and threshold must be supported non-negative base quantities.");
  EXPECT_TRUE(refusal({"b", store, 5}).starts_with("Configured stock requires"));
  EXPECT_EQ(count("sync_mutations"), 0);

  // Zero is a valid stock, and leaving out the threshold keeps the 2. Each update queues its own
  // mutation, hence two.
  update_local_inventory(state, {"a", store, 5, 2});
  const auto level = update_local_inventory(state, {"a", store, 0});
  EXPECT_EQ(level.quantity, 0);
  EXPECT_EQ(level.low_stock_threshold, 2);
  EXPECT_EQ(count("sync_mutations WHERE json_extract(payload_json,'$.type')='SET'"), 2);
}

}  // namespace
}  // namespace pos::sales
