/*
 * Runs quotes, drafts and saves against a real database holding one small cash sale, and compares
 * refusals by their exact text. Tests vary the grand total, the receipt or the stored refunds,
 * then check the message and what was left in the tables. A grand total of 50 means no discount;
 * 45 spreads 5 rupees off over both lines.
 */
#include <gtest/gtest.h>

#include "activity/testing.h"
#include "refunds/basis.h"
#include "refunds/drafts.h"
#include "refunds/quote.h"
#include "refunds/record_refund.h"

namespace pos::refunds {
namespace {

// The sale "s": three of "a" and two of "b", at 10 rupees each.
struct Refunds : testing::Test, activity::TestShop {
  // The subtotal stays at 50 whatever the grand total. The refund basis is recorded last because
  // it is worked out from the rows inserted before it.
  void store_sale(double grand_total, const char* receipt = "{}") {
    db.run("INSERT INTO register_sessions(id,register_id,opened_at) VALUES('shift',?1,'')", till);
    db.run(
        "INSERT INTO sales(id,idempotency_key,sale_number,register_id,session_id,payment_method,subtotal,"
        "grand_total,receipt_json,completed_at) VALUES('s','s','R-1',?1,'shift','CASH',50,?2,?3,'')",
        till, grand_total, receipt);
    db.execute(
        "INSERT INTO sale_items(id,sale_id,product_id,product_name,quantity,unit_price,final_unit_price,line_total) "
        "VALUES('1','s','a','A',3,10,10,30),('2','s','b','B',2,10,10,20)");
    record_refund_basis(db, "s");
  }

  // One item whose amount is also the refund's total, with restocking on, so that a save touches
  // the inventory as well.
  static Json refund_of(const char* product, std::int64_t units, double amount) {
    const auto item =
        Json::object({{"productId", product}, {"returnQuantity", units}, {"refundAmount", amount}});
    return Json::object(
        {{"saleId", "s"}, {"restock", true}, {"totalAmount", amount}, {"items", Json::array({item})}});
  }

  // Gives the refusal's text, or an empty string if the refund was saved.
  std::string saving(const Json& payload) {
    return failure_of([&] { record_refund(state, payload); });
  }

  std::string quoting(const char* items) {
    return failure_of([&] { quote_refund(state, "s", Json::parse(items)); });
  }
};

TEST_F(Refunds, APolicyLineKeepsItsOwnPaidAmountAndTheOthersShareTheRest) {
  // The policy line "b" paid 20.00 - 2.00 - 0.50 + 0.85 = 18.35, and "a" gets the rest: 45.00 -
  // 18.35 = 26.65. The second figure of each pair is the line's value after its item discount:
  // 30.00 for "a" and 18.00 for "b".
  store_sale(45,
             R"({"items":[{"productId":"b","itemPolicyPricing":null,"stockUnitSnapshot":{"itemPolicyPricing":
                     {"gross":"20.00","itemDiscount":"2.00","invoiceDiscount":"0.50","tax":"0.85"}}}]})");
  EXPECT_EQ(db.values<std::string>(
                "SELECT paid_minor||'/'||basis_minor FROM sale_refund_basis ORDER BY sale_item_id"),
            (std::vector<std::string>{"2665/3000", "1835/1800"}));
  // The line's own `itemPolicyPricing` is null, so this also shows that the one in its stock
  // snapshot is found.
  EXPECT_TRUE(sale_needs_online_refund(db, "s"));
}

TEST_F(Refunds, ABadRequestIsNotQuoted) {
  store_sale(50);
  // Each request breaks one rule. The fractional 1.5 gets the same answer as a quantity below one.
  const std::pair<const char*, const char*> cases[] = {
      {R"([])", "Select at least one refundable item"},
      {R"([{"returnQuantity":1}])", "Refund product is missing"},
      {R"([{"productId":"a","returnQuantity":1.5}])", "Refund quantity must be a positive whole number"},
      {R"([{"productId":"a","returnQuantity":1},{"productId":"a","returnQuantity":1}])",
       "Use one refund line per product"},
      {R"([{"productId":"c","returnQuantity":1}])", "Refund item does not belong to the original sale"},
      {R"([{"productId":"a","returnQuantity":4}])", "Refund quantity exceeds the remaining sold quantity"},
  };
  for (const auto& [items, refusal] : cases) EXPECT_EQ(quoting(items), refusal);
}

TEST_F(Refunds, OlderRefundsCountOrStopTheQuote) {
  store_sale(50);
  // Asks for the full three units, so that a single earlier unit that counts is enough to cause a
  // refusal.
  const auto* all_of_a = R"([{"productId":"a","returnQuantity":3}])";
  const struct {
    const char *sale_id, *payload, *refusal;
  } cases[] = {
      {"", R"({"saleId":"other"})", ""},
      {"R-1", R"({"items":[{"productId":"a","returnQuantity":1}]})",
       "Refund quantity exceeds the remaining sold quantity"},
      {"", R"({"saleId":"s","items":[{"productId":"a","returnQuantity":1,"refundAmount":9}]})",
       "Saved refund amounts need reconciliation before another refund."},
      {"", "{", "Saved refund details need review before another refund."},
  };
  for (const auto& each : cases) {
    // Reusing the id "old" replaces the previous case's refund, so the cases do not add up.
    db.run("REPLACE INTO returns_refunds(id,sale_id,total_amount,payload_json) VALUES('old',?1,10,?2)",
           each.sale_id, each.payload);
    EXPECT_EQ(quoting(all_of_a), each.refusal) << each.payload;
  }
}

TEST_F(Refunds, ARefusedRefundLeavesNothing) {
  // With 5 rupees off, "a" was paid 27 for three units, or 9 each. That is why 9 is the right
  // amount below and the list price of 10 is refused.
  store_sale(45);
  auto unknown = refund_of("a", 1, 9);
  unknown.set("saleId", "other");
  EXPECT_EQ(saving(unknown), "Original sale was not found in local SQLite.");
  EXPECT_EQ(saving(refund_of("a", 0, 0)), "Select at least one item to refund.");
  EXPECT_EQ(saving(refund_of("a", 4, 36)), "Refund quantity exceeds remaining quantity for product a.");
  EXPECT_EQ(saving(refund_of("a", 1, 10)),
            "Refund amount changed. Reload the original sale before refunding.");
  // With the stock rows gone the save fails after the refund and its activity have been written,
  // so the empty tables below show that the transaction was rolled back.
  db.execute("DELETE FROM inventory");
  EXPECT_EQ(saving(refund_of("a", 1, 9)),
            "Original sale store inventory could not be verified. Sync before refunding stock.");
  for (const auto* table : {"returns_refunds", "desktop_activity_events", "sync_mutations"}) {
    EXPECT_EQ(count(table), 0) << table;
  }
}

TEST_F(Refunds, ADraftCanBeReplacedOnlyUntilItIsSaved) {
  store_sale(50);
  // The second draft takes the place of the first, whose payload can then no longer be saved.
  const auto abandoned = prepare_refund(state, refund_of("b", 1, 10));
  const auto draft = prepare_refund(state, refund_of("a", 1, 10));
  EXPECT_EQ(saving(abandoned), "Refund details changed before saving. Reopen Refund / Return and try again.");
  // Acknowledging a refund that has not been saved does not clear the draft.
  ack_refund(state, draft["requestId"].text());
  EXPECT_EQ(read_refund_draft(state)["committed"], false);

  const auto id = record_refund(state, draft);
  // Once saved but not yet acknowledged, the draft blocks a different refund, while preparing the
  // same one again returns it with its request id.
  EXPECT_TRUE(
      failure_of([&] { prepare_refund(state, refund_of("b", 1, 10)); }).starts_with("A saved refund needs"));
  EXPECT_EQ(prepare_refund(state, refund_of("a", 1, 10)), draft);
  // The request id is kept while the content differs, so this must be refused and not taken for a
  // retry.
  auto changed = draft;
  changed.set("restock", false);
  EXPECT_EQ(saving(changed), "Refund details changed. Start a new refund.");
  ack_refund(state, id);
  EXPECT_EQ(read_refund_draft(state), Json());
}

TEST_F(Refunds, OneTooLargeToAuditWholeIsAuditedInBrief) {
  store_sale(50);
  auto refund = refund_of("a", 1, 10);
  // Copied before the oversized field is added, as the audit entry is expected to hold the items
  // without it.
  const auto brief_items = refund["items"];
  refund.mutable_member("items").mutable_items()[0].set("stockUnitSnapshot", std::string(140'000, 'x'));
  EXPECT_EQ(saving(refund), "");
  EXPECT_EQ(db.value<Json>("SELECT payload FROM desktop_activity_events")["details"]["items"], brief_items);
}

}  // namespace
}  // namespace pos::refunds
