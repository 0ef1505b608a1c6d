/*
 * Runs sales through complete_sale on a test till, then reads the tables, the activity events and
 * the runtime record to see what was left behind. Several tests silence the coordinator, write an
 * intent by hand or break an insert, to reach the states between a signed intent, a stored attempt
 * and a stored sale. Refusals are compared as text, so a reworded message fails here. Later tests
 * read the sale back through history and printing, and the fiscal buyer checks at the end need no
 * till.
 */
#include <gtest/gtest.h>

#include "activity/prints.h"
#include "journal/sale_ledger.h"
#include "sales/fiscal.h"
#include "sales/held_sales.h"
#include "sales/history.h"
#include "sales/testing.h"

namespace pos::sales {
namespace {

struct Sale : testing::Test, TestTill {
  // Gives the message of the failure. A sale that goes through gives an empty string, so it can't
  // pass for a refusal.
  std::string refusal(const pricing::CompleteSaleInput& sale) {
    return failure_of([&] { complete_sale(state, sale); });
  }
};

TEST_F(Sale, IsStoredOnceWithItsBasisEventAndEnvelope) {
  // Ten units at 10.00 make 100.00, and the order discount takes 10.00 of it. The lines of 40.00
  // and 60.00 bear it in proportion, which leaves 3600 and 5400 minor units in the order of the
  // cart.
  auto sale = checkout({{"b", 4}, {"a", 6}}, 10);
  complete_sale(state, sale);
  // The repeat comes from another user, yet it must be answered from the stored sale; the envelope
  // below still names the first cashier.
  sign_in(colleague);
  complete_sale(state, sale);
  for (const auto* table : {"sales", "payments", "pos_activation_receipts"})
    EXPECT_EQ(count(table), 1) << table;
  EXPECT_EQ(db.values<std::int64_t>("SELECT paid_minor FROM sale_refund_basis ORDER BY rowid"),
            (std::vector<std::int64_t>{3600, 5400}));
  EXPECT_EQ(kinds(*sale.activity_session_id), "BASKET COMPLETE");
  EXPECT_EQ(projection(*sale.activity_session_id)["basket"]["orderDiscountMinor"], 1000);

  const auto envelope = db.value<Json>("SELECT envelope_json FROM pos_activation_receipts");
  EXPECT_EQ(envelope["originUserId"], cashier);
  EXPECT_EQ(envelope["sale"]["storeId"], store);
  EXPECT_EQ(envelope["sale"]["discountTotal"], 10.0);

  // A request id is tied to the hash of its input, so even a finished sale can't be repeated with
  // another quantity.
  sale.items[0].quantity = 5;
  EXPECT_EQ(refusal(sale), "IDEMPOTENCY_KEY_CONFLICT");
}

TEST_F(Sale, AnUnauditedOrAColleaguesCartIsRefusedBeforeItIsSigned) {
  auto sale = checkout({{"a", 1}});
  // Changes the input alone. The saved cart activity still says one unit, and the two must agree
  // before an intent is written.
  sale.items[0].quantity = 2;
  EXPECT_EQ(refusal(sale), "Completed quantity differs from saved cart activity.");
  // The input still carries the wrong quantity, so this message also shows that the cashier is
  // checked before the quantities.
  sign_in(colleague);
  EXPECT_EQ(refusal(sale),
            "This cart belongs to another cashier. Restore the original cashier before completing it.");
  EXPECT_EQ(count("pos_activation_intents"), 0);
}

TEST_F(Sale, WhatCouldNotBeStoredIsRefusedBeforeItIsConfirmed) {
  auto tax_on_nothing = checkout({{"a", 1}});
  // Takes the full price off the only unit while the totals stay as they were, so lines and
  // payment no longer add up.
  tax_on_nothing.items[0].discount_amount = 10;
  EXPECT_EQ(refusal(tax_on_nothing), "Original item amounts do not reconcile with payment.");
  auto beyond_any_drawer = checkout({{"a", 1}});
  // No 64-bit count of minor units can hold this amount, so it has to be refused before any
  // conversion.
  beyond_any_drawer.totals.grand_total = 1e300;
  EXPECT_EQ(refusal(beyond_any_drawer), "Invalid original sale amount");
  for (const auto* table : {"pos_activation_intents", "mesh_attempt", "sales"}) EXPECT_EQ(count(table), 0);
  // The refusals must leave nothing that blocks the till: an untouched sale still goes through.
  sell(checkout({{"a", 1}}));
}

TEST_F(Sale, ASignedSaleThatWasNeverSubmittedIsRefusedOnceItsCartHasChanged) {
  const auto sale = checkout({{"a", 1}});
  // Written by hand, the intent stands without an attempt, as if the till had stopped between the
  // two steps.
  journal::insert_sale_intent(db, *sale.request_id, pricing::sale_input_hash(sale));
  // The input still matches its own intent, but not the cart any more. A matching intent therefore
  // doesn't excuse a sale from the comparison with the cart.
  scan({{"a", 2}});
  EXPECT_EQ(refusal(sale), "Completed quantity differs from saved cart activity.");
  EXPECT_EQ(count("mesh_attempt"), 0);
}

// A power cut between the intent and the attempt: nothing reached the coordinator, so the edited cart
// takes the id over, and only one of the two inputs is ever sold under it.
TEST_F(Sale, AnEditedCartSellsUnderTheIdOfAnInputThatNeverLeft) {
  const auto first = checkout({{"a", 1}});
  journal::insert_sale_intent(db, *first.request_id, pricing::sale_input_hash(first));
  const auto edited = checkout({{"a", 2}});
  // Editing keeps the cart's request id, so both inputs claim the same one; the rest of the test
  // depends on that.
  ASSERT_EQ(edited.request_id, first.request_id);

  EXPECT_EQ(complete_sale(state, edited).sale_id, *first.request_id);
  EXPECT_EQ(journal::read_sale_intent_hash(db, *first.request_id), pricing::sale_input_hash(edited));
  EXPECT_EQ(db.value<std::int64_t>("SELECT quantity FROM sale_items"), 2);
  // The intent now holds the hash of the edited input, so the first one can't be sold as well.
  EXPECT_EQ(refusal(first), "IDEMPOTENCY_KEY_CONFLICT");
  EXPECT_EQ(count("sales"), 1);
}

TEST_F(Sale, AnInputThatMayHaveReachedTheCoordinatorKeepsItsId) {
  const auto first = checkout({{"a", 1}});
  // Without an answer nobody knows whether the coordinator confirmed the sale. The attempt stays
  // stored, and the failures that follow carry the pending mark.
  coordinator.reachable = false;
  EXPECT_EQ(refusal(first), "[SALE_PENDING] No answer");
  auto edited = first;
  // The cash received is part of the hashed input, so this counts as a different sale although the
  // lines are the same.
  edited.cash_received = 50;
  EXPECT_EQ(refusal(edited), "[SALE_PENDING] IDEMPOTENCY_KEY_CONFLICT");
  // Goes to the ledger directly: as long as the attempt exists, the intent refuses to take another
  // hash.
  EXPECT_EQ(failure_of([&] {
              journal::insert_sale_intent(db, *first.request_id, pricing::sale_input_hash(edited));
            }),
            "IDEMPOTENCY_KEY_CONFLICT");
  EXPECT_EQ(journal::read_sale_intent_hash(db, *first.request_id), pricing::sale_input_hash(first));

  // An input authorised before another took its id over is not sent after it.
  journal::remove_mesh_attempt(db, *first.request_id);
  // With the attempt gone, the intent accepts the edited input. Storing an attempt compares hashes
  // again, which stops the first input here.
  journal::insert_sale_intent(db, *first.request_id, pricing::sale_input_hash(edited));
  EXPECT_EQ(failure_of([&] { journal::store_mesh_attempt(db, *first.request_id, first, "user"); }),
            "IDEMPOTENCY_KEY_CONFLICT");
  EXPECT_EQ(count("mesh_attempt"), 0);
}

TEST_F(Sale, AFailureWhileStoringLeavesNoPartOfIt) {
  const auto sale = checkout({{"a", 1}});
  // Makes a late write fail, after the coordinator has confirmed. Sale, lines, payment and refund
  // basis must all be rolled back with it, and so must the COMPLETE event.
  db.execute(
      "CREATE TRIGGER full BEFORE INSERT ON pos_activation_receipts BEGIN SELECT RAISE(ABORT,'Disk full'); END");
  EXPECT_EQ(refusal(sale), "[SALE_PENDING] Disk full");
  for (const auto* table : {"sales", "sale_items", "payments", "sale_refund_basis"})
    EXPECT_EQ(count(table), 0);
  EXPECT_EQ(kinds(*sale.activity_session_id), "BASKET");
}

TEST_F(Sale, WhilePendingItFreezesTheCartAndTheRegister) {
  auto sale = checkout({{"a", 3}}, 5, "CREDIT");
  // Set on the input only, not in the cart, so the name found in the restored cart below must come
  // from the pending sale.
  sale.customer_name = "Noor";
  coordinator.reachable = false;
  EXPECT_EQ(refusal(sale), "[SALE_PENDING] No answer");
  EXPECT_EQ(failure_of([&] { scan({}); }), "Verify the pending sale before changing it.");
  EXPECT_EQ(failure_of([&] { apply_held_sale_action(state, "CLEAR", "", {}, revision()); }),
            "Verify the pending sale before changing held sales.");
  EXPECT_EQ(failure_of([&] { close_register_session(state, {shift}); }),
            "Verify the pending sale before closing this register session.");

  // Plays a page that has lost its cart and writes an empty one. The pending sale must come back
  // with its lines, discount and credit customer, or the cashier could no longer retry it.
  auto emptied = record();
  emptied.set("currentSale", new_empty_cart());
  write_runtime_state(state, {emptied});
  const auto restored = read_runtime_state(state)["currentSale"];
  EXPECT_EQ(restored, cart());
  EXPECT_EQ(restored["recoveryPending"], true);
  EXPECT_EQ(restored["items"][0]["key"], "a");
  EXPECT_EQ(restored["discount"]["value"], 5.0);
  EXPECT_EQ(restored["recoveryCredit"]["name"], "Noor");

  coordinator.reachable = true;
  complete_sale(state, sale);
  EXPECT_EQ(read_runtime_state(state)["currentSale"]["items"], Json::array());
}

TEST_F(Sale, HistoryShowsEachSyncStateAndSurvivesADamagedSale) {
  const auto id = sell(checkout({{"a", 25}}));
  // CONFLICT has no display state of its own and is shown as waiting for upload.
  for (const auto& [stored, shown] : {std::pair{"FAILED", "FAILED_SYNC"},
                                      {"CONFLICT", "PENDING_UPLOAD"},
                                      {"ARCHIVED_UNSYNCED", "ARCHIVED_UNSYNCED"}}) {
    db.run("UPDATE sales SET sync_state=?1", stored);
    EXPECT_EQ(list_local_sales(state)[0]["syncState"], shown);
  }
  // Leaves a receipt that is not valid JSON, so the line total comes from the column instead: 25
  // units at 10.00 give "250".
  db.execute("UPDATE sales SET receipt_json='{'");
  EXPECT_EQ(list_local_sales(state)[0]["items"][0]["lineTotal"], "250");

  // Text in a number column makes reading this sale's lines fail. The sale stays in the list
  // without items, and the newer sale isn't affected.
  db.execute("UPDATE sale_items SET quantity='many'");
  sell(checkout({{"b", 1}}));
  const auto sales = list_local_sales(state);
  EXPECT_EQ(sales[0]["refundable"], true);
  EXPECT_EQ(sales[1]["saleId"], id);
  EXPECT_EQ(sales[1]["items"], Json::array());
}

TEST_F(Sale, HistoryTakesALinesTotalFromItsReceiptBeforeTheStoredColumn) {
  sell(checkout({{"a", 25}}));
  // A subtotal that is present but null is shown as null, while a missing one gives way to the
  // stored 250. A receipt line of another product is not used at all.
  const std::pair<const char*, Json> cases[] = {
      {R"({"productId":"a","lineTotal":"99"})", "99"},
      {R"({"productId":"a","lineTotal":null,"stockUnitSnapshot":{"salePricing":{"subtotal":"125.50"}}})",
       "125.50"},
      {R"({"productId":"a","stockUnitSnapshot":{"salePricing":{"subtotal":null}}})", nullptr},
      {R"({"productId":"a","stockUnitSnapshot":{"salePricing":{}}})", "250"},
      {R"({"productId":"b","lineTotal":"99"})", "250"},
  };
  for (const auto& [item, shown] : cases) {
    db.run("UPDATE sales SET receipt_json=?1", R"({"items":[)" + std::string(item) + "]}");
    EXPECT_EQ(list_local_sales(state)[0]["items"][0]["lineTotal"], shown) << item;
  }
}

TEST_F(Sale, PrintoutsAreNumberedOncePerRequest) {
  const auto id = sell(checkout({{"a", 1}}));
  const auto request = new_uuid();
  EXPECT_EQ(activity::activity_print(state, id, request)["watermark"], "");
  // Rounded to minor units, 9.996 is 10.00, the price of the whole sale. The repeated request
  // below still gets the watermark of its first print.
  db.run("INSERT INTO returns_refunds(id,sale_id,total_amount,payload_json) VALUES('r',?1,9.996,'{}')", id);
  EXPECT_EQ(activity::activity_print(state, id, request)["watermark"], "");
  sign_in(colleague);
  EXPECT_EQ(activity::activity_print(state, id, new_uuid())["watermark"], "REPRINT #2 · REFUNDED");
  // The same request now comes from another user, which counts as different details. The refund
  // alone did not, as the repeat above shows.
  EXPECT_EQ(failure_of([&] { activity::activity_print(state, id, request); }),
            "Print request already used with different details.");
}

TEST(FiscalBuyer, EachFieldIsChecked) {
  // Twenty accented letters pass as a phone because characters are counted, not bytes. The case
  // with both email and cnic expects the CNIC message although email is written first, so fields
  // are visited in key order.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"name":"","phone":"","cnic":"","ntn":""})", ""},
      {R"({"cnic":"1234567890123","ntn":"1234567-8"})", ""},
      {R"({"ntn":"1234567"})", ""},
      {R"({"phone":"éééééééééééééééééééé"})", ""},
      {R"([])", "Invalid fiscal buyer"},
      {R"({"email":""})", "Invalid fiscal buyer field"},
      {R"({"name":null})", "Invalid fiscal buyer value"},
      {R"({"name":"a\tb"})", "Invalid fiscal buyer value"},
      {R"({"phone":"123456789012345678901"})", "Invalid fiscal buyer value"},
      {R"({"email":"","cnic":"123456789012x"})", "Invalid fiscal buyer CNIC"},
      {R"({"ntn":"12345678"})", "Invalid fiscal buyer NTN"},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(failure_of([&] { validate_fiscal_buyer(Json::parse(each.first)); }), each.second) << each.first;
  }
}

}  // namespace
}  // namespace pos::sales
