/*
 * Runs counter sales against a small seeded shop, from validation through claim, confirmation and
 * the cloud's acknowledgement. Refusals are pinned by their exact text, and the state is compared
 * before and after to show that a refused sale leaves no trace. Further tests cover repeated
 * calls, the order of batches, expiry between the two steps, and the binding of a store to its
 * shop and a device to its register.
 */
#include <gtest/gtest.h>

#include "coordinator/refusal.h"
#include "coordinator/store.h"
#include "coordinator/testing.h"

namespace pos::coordinator {
namespace {

using pricing::SaleCall;

class CounterSaleTest : public testing::Test {
 protected:
  // Of the pills only 3 + 2 = 5 can be sold on the test day: "today" is still good on its expiry
  // date, and the 9 in "expired" must never be counted.
  TestAuthority shop{{{"milk", "", 5},
                      {"pills", "late", 3, "2030-06-30", true},
                      {"pills", "today", 2, kTestDay, true},
                      {"pills", "expired", 9, "2030-01-14", true}}};

  CounterSaleOutcome validate(const SaleCall& call, std::uint64_t node = 1) {
    return validate_replica_counter_sale(shop.state.store, test_principal(node), call, kTestDay);
  }
};

TEST_F(CounterSaleTest, TakesTheEarliestUnexpiredBatchesFirst) {
  const Sale sale = prepare_test_sale(shop.state, test_call("pills", 4));
  // "today" gives both its units, then "late" gives the remaining 2 of its 3. The order of the
  // lines is part of the expectation.
  EXPECT_EQ(sale.request.stock, (std::vector<RequestedStock>{{"pills", "today", 2}, {"pills", "late", 2}}));
  EXPECT_EQ(sale.canonical["reply"]["result"]["batchAllocations"],
            R"([{"productId":"pills","batchAllocations":[{"batchId":"today","quantity":2},
                                                          {"batchId":"late","quantity":2}]}])"_json);
}

TEST_F(CounterSaleTest, EveryObjectionIsAFinalRefusal) {
  using Change = std::function<void(SaleCall&)>;
  const auto name_batches = [](std::vector<pricing::Allocation> batches) {
    return [=](SaleCall& call) { call.input.items[0].batch_allocations = batches; };
  };
  // Each case changes one thing in a fresh, valid call for 3 pills, so the text shows which check
  // caught it. The subtotal is off by 0.03, just past the tolerance of 0.02, while cash fails at
  // 0.01 because it has none. "expired" holds enough units, so only its date can be the objection.
  // The long name alone fills the record's byte limit, and the JSON around it goes beyond.
  const std::pair<Change, std::string> cases[] = {
      {[](auto& call) { call.request_id = "42"; }, "Sale request needs a durable UUID"},
      {[](auto& call) { call.input.register_id = "other"; }, "Sale register does not match paired counter."},
      {[](auto& call) { call.input.request_id.reset(); }, "Sale request identity mismatch"},
      {[](auto& call) { call.input.items.clear(); }, "Invalid sale items"},
      {[](auto& call) { call.input.totals.subtotal += 0.03; }, "Invalid sale totals or payment"},
      {[](auto& call) { call.input.cash_received -= 0.01; }, "Invalid sale totals or payment"},
      {[](auto& call) { call.input.items[0].discount_amount = -1; }, "Invalid sale quantity or price"},
      {[](auto& call) { call.input.items[0].product_id = "gone"; },
       "Item archived or unavailable on coordinator."},
      {[](auto& call) { call = test_call("pills", 6); }, "INSUFFICIENT_COORDINATOR_STOCK: The pills"},
      {name_batches({{"late", 1}}), "Batch quantities must match sale quantity"},
      {name_batches({{"late", INT64_MAX}, {"today", 1}}), "Stock overflow"},
      {name_batches({{"expired", 3}}), "BATCH_EXPIRED"},
      {name_batches({{"unknown", 3}}), "STOCK_NOT_MANAGED_BY_COORDINATOR"},
      {name_batches({{"today", 3}}), "INSUFFICIENT_COORDINATOR_STOCK: available 2, requested 3"},
      {name_batches({{"late", 1}, {"late", 2}}), "INVALID_OR_DUPLICATE_STOCK_LINE"},
      {[](auto& call) { call.input.customer_name = std::string(262'144, 'x'); }, "SALE_FINGERPRINT_MISMATCH"},
  };
  // Without a paired device the claim would stop at DEVICE_NOT_PAIRED and hide the objections that
  // come after it. Done before the snapshot, so that pairing does not show up as a change.
  register_coordinator_device(shop.state.store, test_principal());
  const Json before = describe_state(shop.state);
  for (const auto& [change, text] : cases) {
    SaleCall call = test_call("pills", 3);
    change(call);
    try {
      // Some objections come from validation and others only from the store. The overlong record
      // passes the claim and fails in confirmation, so that case needs the claim to be rolled
      // back.
      claim_and_confirm_sale(shop.state.store, std::get<Sale>(validate(call)));
      ADD_FAILURE() << "sold despite: " << text;
    } catch (const pricing::SaleRefusal& refusal) {
      EXPECT_EQ(refusal.text(), text);
    }
  }
  // Compared once after all cases, so a trace left by any of them fails the test.
  EXPECT_EQ(describe_state(shop.state), before);
}

TEST_F(CounterSaleTest, ADatabaseFaultIsNoRefusal) {
  // The missing table makes the product lookup fail in SQL. That must stay a database error, since
  // a refusal would tell the counter that the sale itself is at fault.
  shop.state.store.execute("DROP TABLE products");
  EXPECT_THROW(validate(test_call("milk", 1)), db::DatabaseError);
}

TEST_F(CounterSaleTest, ARepeatedCallGetsItsFirstReplyAlsoAfterTheCloudHasTheSale) {
  // Takes all 5 units that can be sold, so the repeats below can succeed only by replay and not by
  // a new allocation.
  SaleCall call = test_call("pills", 5);
  const Json reply = shop.apply(prepare_test_sale(shop.state, call)).value;
  EXPECT_EQ(reply["result"]["receiptNo"], coordinator_receipt_number(call.request_id));
  EXPECT_EQ(std::get<Replay>(validate(call)).reply, reply);

  shop.apply(Ack{call.request_id, "cloud-1"});
  // The acknowledgement has stripped the input by now, so equality also proves that it is rebuilt
  // with its batches.
  EXPECT_EQ(std::get<Replay>(validate(call)).reply, reply);

  // The customer's name is part of the hashed input, so the same id with another name is a
  // conflict and not a repeat.
  call.input.customer_name = "Somebody else";
  EXPECT_THROW(validate(call), IdempotencyConflict);
}

TEST_F(CounterSaleTest, AClaimIsConfirmedOnlyWithItsOwnRecordAndBeforeItsBatchExpires) {
  auto& store = shop.state.store;
  const auto [principal, request, canonical, day] = prepare_test_sale(shop.state, test_call("pills", 3));
  const auto confirm = [&, &principal = principal, &request = request](const Json& record,
                                                                       const std::string& on) {
    // Gives the error's text, or an empty string when the confirmation succeeds.
    return failure_of([&] { confirm_coordinator_sale(store, principal, request, record, on); });
  };
  // The expectations follow the order of the checks, each step removing the obstacle that the one
  // before ran into.
  EXPECT_EQ(confirm(canonical, day), "DEVICE_NOT_PAIRED");
  register_coordinator_device(store, principal);
  EXPECT_EQ(confirm(canonical, day), "REQUEST_NOT_AUTHORIZED");

  SaleRequest reordered = request;
  // The sale takes 2 of "today" and 1 of "late". Reversing the lines keeps the fingerprint, so the
  // second claim is a repeat and takes no stock.
  std::ranges::reverse(reordered.stock);
  claim_coordinator_stock(store, principal, request, day);
  EXPECT_EQ(claim_coordinator_stock(store, principal, reordered, day).state, "AUTHORIZED");
  EXPECT_EQ(confirm(Json::object(), day), "SALE_STOCK_MISSING");
  EXPECT_EQ(confirm(R"({"stock":[]})"_json, day), "SALE_STOCK_MISMATCH");
  // The stock is right but "reply" is missing, so only the hash can tell that this is another
  // record.
  EXPECT_EQ(confirm(Json::object({{"stock", canonical["stock"]}}), day), "SALE_FINGERPRINT_MISMATCH");
  // "today" has expired by this date, which blocks a first confirmation. Once confirmed, the same
  // date no longer matters.
  EXPECT_EQ(confirm(canonical, "2030-01-16"), "BATCH_EXPIRED_BEFORE_CONFIRMATION");
  EXPECT_EQ(confirm(canonical, day), "");
  EXPECT_EQ(confirm(canonical, "2030-01-16"), "");
  // 3 - 1 = 2: neither the repeated claim nor the repeated confirmation took a further unit.
  EXPECT_EQ(shop.available("pills", "late"), 2);
}

TEST_F(CounterSaleTest, AStoreKeepsItsShopAndADeviceItsRegister) {
  auto& store = shop.state.store;
  EXPECT_EQ(failure_of([&] {
              init_coordinator_store(store, {"merchant", "Store", "authority"});
            }),
            "COORDINATOR_SCOPE_MISMATCH");
  const auto pair = [&](const std::string& device, const std::string& till) {
    return failure_of([&] { register_coordinator_device(store, {kTestScope, device, till}); });
  };
  EXPECT_EQ(pair("d", "r1"), "");
  EXPECT_EQ(pair("d", "r2"), "DEVICE_REGISTER_CONFLICT");
  // Another device on a register already taken must fail, but the text of that error is left open.
  EXPECT_NE(pair("e", "r1"), "");
  // A blank id, one of 201 characters and one with a control character inside are each refused.
  for (const std::string& id : {std::string(" "), std::string(201, 'x'), std::string("a\u0085b")}) {
    EXPECT_EQ(pair(id, "r3"), "INVALID_IDENTITY");
  }
}

}  // namespace
}  // namespace pos::coordinator
