/*
 * Checks the upper bound on stock quantities at the points where a quantity enters the
 * coordinator's state, and how stock reads when claims exceed what is there. Sales, seeds and
 * refreshes are applied as commands to in-memory authorities, and the tests compare the error and
 * the stock left. Two views of the stock are used: available may go below zero, while the
 * published list stops at 0.
 */
#include "coordinator/stock.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "coordinator/testing.h"

namespace pos::coordinator {
namespace {

const std::vector<StockRow> kShop{{"soap", "", 10}, {"milk", "", 10}};

// The product must be in the list, since the search result is used without a check.
std::int64_t listed(const std::vector<StockRow>& stock, std::string_view product) {
  return std::ranges::find(stock, product, &StockRow::product_id)->quantity;
}

// A cash sale of a free product, which no money check limits.
pricing::SaleCall free_call(const std::string& product, std::int64_t quantity, std::uint64_t node = 1) {
  auto call = test_call(product, quantity, node);
  call.input.items[0].unit_price = 0;
  call.input.cash_received = 0;
  call.input.totals = {};
  return call;
}

// An offline sale of one unit, reported as `quantity` units out of as many that its counter says it saw, as
// the version before took it.
Deferred inflated_offline_sale(std::int64_t quantity) {
  Deferred sale = offline_test_sale(kShop, free_call("soap", 1, 2), 2);
  Json& canonical = sale.canonical;
  canonical.mutable_member("reply").mutable_member("input").mutable_member("items").mutable_items()[0].set(
      "quantity", quantity);
  canonical.mutable_member("stock").mutable_items()[0].set("quantity", quantity);
  canonical.mutable_member("continuityStock").mutable_items()[0].set("quantity", quantity);
  sale.request.stock[0].quantity = quantity;
  // The fingerprint is taken from the canonical sale, so it has to be computed after the edits;
  // otherwise it would no longer belong to the quantities.
  sale.request.sale_fingerprint = sale_fingerprint(canonical);
  return sale;
}

TEST(StockQuantity, OfflineSalesBeyondWhatAShopCanHoldAreRefusedAlikeByEveryCopyAndSellingGoesOn) {
  TestAuthority shop(kShop), copy(kShop);
  for (auto* authority : {&shop, &copy}) {
    // One quantity of 5 × 10^18 fits in 64 bits, but two together pass the limit of about 9.2 ×
    // 10^18.
    for (int sale = 0; sale < 2; ++sale) {
      EXPECT_EQ(authority->apply(inflated_offline_sale(5'000'000'000'000'000'000)).error,
                "INVALID_AUTHORITY_STOCK");
    }
  }
  // Each call made a sale with an id of its own, so the two states can agree only if the refused
  // sales left none of their ids behind.
  EXPECT_EQ(describe_state(shop.state), describe_state(copy.state));

  EXPECT_EQ(shop.apply(inflated_offline_sale(kMaxStockQuantity)).error, std::nullopt);
  // An offline sale at exactly the bound is accepted although only 10 were in stock, which takes
  // the remainder far below zero.
  EXPECT_EQ(shop.available("soap"), 10 - kMaxStockQuantity);
  EXPECT_EQ(listed(list_available_coordinator_stock(shop.state.store), "soap"), 0);
  EXPECT_EQ(shop.apply(prepare_test_sale(shop.state, test_call("milk", 2))).error, std::nullopt);
  EXPECT_EQ(shop.available("milk"), 8);
}

TEST(StockQuantity, IsBoundedWhereverItEnters) {
  TestAuthority shop({{"soap", "", kMaxStockQuantity}});
  const auto over = kMaxStockQuantity + 1;
  EXPECT_EQ(shop.apply(Refresh{shop.state.version, {{"soap", "", over}}}).error, "Invalid stock snapshot");
  EXPECT_EQ(failure_of([&] { prepare_test_sale(shop.state, free_call("soap", over)); }),
            "Invalid sale quantity or price");
  const Sale most = prepare_test_sale(shop.state, free_call("soap", kMaxStockQuantity));
  // A copy, so that `most` stays at the bound and can still be applied below.
  SaleRequest request = most.request;
  request.stock[0].quantity = over;
  EXPECT_EQ(failure_of([&] { validate_sale_request(request); }), "INVALID_OR_DUPLICATE_STOCK_LINE");
  EXPECT_EQ(shop.apply(most).error, std::nullopt);

  TestAuthority unseeded;
  EXPECT_EQ(unseeded.apply(Seed{{{"soap", "", over}}}).error, "INVALID_AUTHORITY_STOCK");
}

// The version before bounded nothing, so a coordinator PC's database may hold claims that add up past 2^63.
TEST(StockQuantity, ClaimsOfTheVersionBeforeThatOverflowLeaveTheStockReadable) {
  TestAuthority shop(kShop);
  auto& store = shop.state.store;
  // Lets the oversized claims in; the checks are switched on again before the sale below, which
  // must pass under them.
  store.execute("PRAGMA ignore_check_constraints=ON");
  for (const char* id : {"r1", "r2"}) {
    store.run(
        "INSERT INTO coordinator_requests(request_id,device_id,register_id,fingerprint,state) "
        "VALUES(?1,'device-2','register-2','f','CONFIRMED')",
        id);
    store.run("INSERT INTO coordinator_claims VALUES(?1,'soap','',5000000000000000000)", id);
  }
  store.execute("PRAGMA ignore_check_constraints=OFF");

  // Each claim counts for no more than the bound, so the sum stays far from 2^63 where the raw
  // claims would reach 10^19.
  EXPECT_EQ(shop.available("soap"), 10 - 2 * kMaxStockQuantity);
  EXPECT_EQ(listed(list_available_coordinator_stock(store), "soap"), 0);
  EXPECT_EQ(shop.apply(prepare_test_sale(shop.state, test_call("milk", 2))).error, std::nullopt);
  EXPECT_EQ(shop.available("milk"), 8);
}

}  // namespace
}  // namespace pos::coordinator
