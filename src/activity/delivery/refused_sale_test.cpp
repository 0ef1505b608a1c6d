/*
 * Sells a cart, has its sale refused and checks the session that the recovery starts. The test
 * also reads back the stored refusal and the order of the queue, then asks for two recoveries that
 * must give nothing.
 */
#include "activity/delivery/refused_sale.h"

#include <gtest/gtest.h>

#include "activity/delivery/queue.h"
#include "activity/sale_events.h"
#include "activity/testing.h"

namespace pos::activity {
namespace {

// Supplies a completed sale without any upload. The sale id doubles as the id of the completion
// event, which is how the test later finds the stored refusal.
struct RefusedSale : testing::Test, TestShop {
  // Sells the cart as it stands, and gives the sale's upload document.
  Json sell(const std::string& sale_id) {
    const auto session = cart()["activitySessionId"].text();
    pricing::CompleteSaleInput input;
    input.activity_session_id = session;
    input.register_id = till;
    input.items.push_back({.product_id = "a", .quantity = 1, .unit_price = 10});
    input.totals.grand_total = 10;
    record_sale_completion_activity(db, input, sale_id);
    return Json::object({{"activitySessionId", session}, {"idempotencyKey", sale_id}});
  }
};

TEST_F(RefusedSale, TheSoldCartGoesOnAsARecoveryInTheNameOfItsCashier) {
  const auto original = scan({{"a", 1}});
  const auto sale_id = new_uuid();
  const auto sale = sell(sale_id);
  // Someone else is signed in from here on, so the cashier check below would fail if the recovery
  // used the current user.
  sign_in(colleague);
  const auto refusal = R"({"message":"The sale's cashier activity is missing or closed","status":409})"_json;

  const auto recovered = recover_refused_sale(db, sale_id, sale, refusal);
  ASSERT_TRUE(recovered);
  EXPECT_EQ(kinds(original), "BASKET COMPLETE");
  EXPECT_EQ(kinds(*recovered), "RECOVER");
  const auto first =
      db.value<Json>("SELECT payload FROM desktop_activity_events WHERE session_id=?1", *recovered);
  EXPECT_EQ(first["cashierUserId"], cashier);
  EXPECT_EQ(first["basket"]["lines"][0]["productId"], "a");
  EXPECT_EQ(first["details"]["originalSessionId"], original);
  const auto queued = pending_events(db, kNormalDelivery);
  ASSERT_EQ(queued.size(), 2u);  // the original basket, still to go, and the recovery
  EXPECT_EQ(queued[1].session_id, *recovered);
  EXPECT_EQ(queued[1].sequence, 1);
  EXPECT_EQ(
      db.value<std::string>("SELECT server_reply FROM desktop_activity_delivery WHERE event_id=?1", sale_id),
      refusal.dump());

  auto again = sale;
  again.set("activitySessionId", *recovered);
  // The sale now names the recovered session, whose RECOVER event already carries this sale id.
  EXPECT_FALSE(recover_refused_sale(db, sale_id, again, refusal));
  // A session without stored events has no baseline, so there is no basket or register to recover
  // from.
  EXPECT_FALSE(recover_refused_sale(db, sale_id, Json::object({{"activitySessionId", new_uuid()}}), refusal));
}

}  // namespace
}  // namespace pos::activity
