/*
 * Runs read_stock_pages against a page source held in memory, and checks the functions that
 * compare a sale with what the cloud booked for it. The fixture holds one inventory page, two
 * batch pages and the authority's current rows; tests alter these and call download again. The
 * CloudReceipt tests need no fixture: they pass small JSON documents to the comparisons and look
 * at the answer.
 */
#include "coordinator/stock_download.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/debug_log.h"
#include "base/testing.h"
#include "base/text.h"
#include "base/uuid.h"
#include "coordinator/cloud_receipt.h"

namespace pos::coordinator {
namespace {

// The status texts stay empty, so a page without "hasMore" is taken to have more and fails on its
// missing cursor instead.
constexpr StockDownloadRules kRules{.invalid_quantity = "quantity", .seed_version_changed = "changed"};

Json inventory_row(const char* product, const Json& quantity) {
  return Json::object({{"storeId", "s 1"}, {"productId", product}, {"quantity", quantity}});
}

// Each batch offers 6, so two sellable ones ask for 12 and show how a smaller total is shared.
Json batch(const char* id, const char* product, const char* status, const Json& expiry) {
  return Json::object({{"storeId", "s 1"},
                       {"id", id},
                       {"productId", product},
                       {"status", status},
                       {"expiryDate", expiry},
                       {"availableQty", 6}});
}

class StockDownloadTest : public testing::Test {
 protected:
  std::vector<StockRow> download() {
    // The space in "s 1" and the slash in "b/1" show that both are percent-encoded. An unencoded
    // cursor would fetch the first batch page again.
    const auto fetch = [&](const std::string& path) {
      EXPECT_TRUE(contains(path, "storeId=s%201"));
      if (contains(path, "inventory")) return inventory;
      return contains(path, "&afterId=b%2F1") ? second_batches : first_batches;
    };
    return read_stock_pages(fetch, "s 1", true, kRules, [&] { return current; });
  }

  // Both pages carry the same cursor. That does no harm on a page that ends the list, but a second
  // page with more to come then repeats its cursor.
  static Json batch_page(const Json& batches, bool has_more) {
    return Json::object({{"storeId", "s 1"},
                         {"seedVersion", 3},
                         {"batches", batches},
                         {"hasMore", has_more},
                         {"nextAfterId", "b/1"}});
  }

  Json inventory = Json::object(
      {{"inventory",
        Json::array({inventory_row("pills", 10), inventory_row("syrup", 4), inventory_row("soap", -5)})},
       {"hasMore", false}});
  Json first_batches = batch_page(Json::array({batch("old", "pills", "ACTIVE", "2001-01-01"),
                                               batch("a", "pills", "ACTIVE", "2999-05-01T10:00:00Z")}),
                                  true);
  Json second_batches = batch_page(
      Json::array({batch("b", "pills", "ACTIVE", Json()), batch("c", "syrup", "RECALLED", Json())}), false);
  std::vector<StockRow> current{{"soap", "", 7}, {"pills", "a", 2, "2999-05-01", true}, {"oil", "", 9}};
};

TEST_F(StockDownloadTest, SharesAProductsTotalAmongItsSellableBatches) {
  // Pills total 10: the batch of 2001 has expired, "a" takes 6 and "b" the last 4. Syrup's only
  // batch is recalled, so its 4 appear nowhere, and soap's -5 becomes 0. Batch rows come first, as
  // they arrived, then the products without batches.
  EXPECT_EQ(download(), (std::vector<StockRow>{
                            {"pills", "a", 6, "2999-05-01", true}, {"pills", "b", 4}, {"soap", "", 0}}));
}

TEST_F(StockDownloadTest, RefusesPagesThatDoNotFitTogether) {
  // The changes pile up without being undone: each one trips a check that runs earlier than the
  // one before, so the newest fault is the one reported.
  second_batches.set("hasMore", true);
  EXPECT_EQ(failure_of([&] { download(); }), "Batch pagination failed");
  second_batches.set("seedVersion", 4);
  EXPECT_EQ(failure_of([&] { download(); }), "changed");
  inventory.erase("hasMore");
  EXPECT_EQ(failure_of([&] { download(); }), "Missing inventory cursor");
  inventory.set("inventory", Json::array({inventory_row("oil", 2.5)}));
  EXPECT_EQ(failure_of([&] { download(); }), "quantity");
}

// Such as a barcode typed into the cloud's quantity of one product: the others are refreshed all the same.
TEST_F(StockDownloadTest, AFigureAboveTheBoundLeavesItsProductAsItWas) {
  inventory.mutable_member("inventory").push_back(inventory_row("oil", 8964000123456));
  // Batch "a" goes over the bound while "b" stays in range and would get 6 of the 10. The expected
  // rows hold only the current "a" with 2, so the fresh "b" must be gone.
  first_batches.mutable_member("batches").mutable_items()[1].set("availableQty", kMaxStockQuantity + 1);
  configure_debug_log(true);
  // Soap shows the downloaded 0, not the current 7, because only skipped products fall back. Their
  // rows follow the fresh ones in the order of `current`.
  EXPECT_EQ(download(),
            (std::vector<StockRow>{{"soap", "", 0}, {"pills", "a", 2, "2999-05-01", true}, {"oil", "", 9}}));
  const auto log = Json(drain_debug_log()).dump();
  configure_debug_log(false);
  EXPECT_TRUE(contains(log, R"("productId":"oil","quantity":8964000123456)")) << log;
  EXPECT_TRUE(contains(log, R"("productId":"pills")")) << log;
}

TEST(CloudReceipt, AllocationsMatchInAnyOrderButNotInPart) {
  const auto line = [](const std::string& allocations) {
    return Json::parse(R"([{"productId":"p","batchAllocations":)" + allocations + "}]");
  };
  const std::string a = R"({"batchId":"a","quantity":1})", b = R"({"batchId":"b","quantity":2})";
  EXPECT_TRUE(allocations_match(line("[" + a + "," + b + "]"), line("[" + b + "," + a + "]")));
  // Null allocations on the first side accept whatever the second lists, unlike a list that is
  // only partly matched.
  EXPECT_TRUE(allocations_match(line("null"), line("[" + a + "]")));
  EXPECT_FALSE(allocations_match(line("[" + a + "," + b + "]"), line("[" + a + "]")));
  EXPECT_FALSE(allocations_match(line("[]"), Json()));
}

// As when a counter put back from a backup sold under an id that the cloud had booked another sale under.
TEST(CloudReceipt, ABookingWithOtherProductsQuantitiesOrTotalIsOfAnotherSale) {
  const auto sale =
      Json::parse(R"({"items":[{"productId":"rice","quantity":1},{"productId":"milk","quantity":2}],)"
                  R"("totals":{"grandTotal":2430}})");
  // Lines of one product are added up, so milk as 1 and 1 equals milk as 2, and a booking that
  // names neither items nor total contradicts nothing. In the last two cases milk adds up to 2
  // both times. The first passes through 0 and stays within 64 bits; the second goes over the
  // maximum at its second line and must count as another sale.
  const struct {
    const char* booked;
    bool another;
  } cases[] = {
      {R"({"items":[{"productId":"milk","quantity":2},{"productId":"rice","quantity":1}],"grandTotal":"2430.00"})",
       false},
      {R"({"items":[{"productId":"milk","quantity":1},{"productId":"milk","quantity":1},)"
       R"({"productId":"rice","quantity":1}]})",
       false},
      {R"({"saleId":"s"})", false},
      {R"({"items":[{"productId":"milk","quantity":2}],"grandTotal":"580.00"})", true},
      {R"({"items":[{"productId":"milk","quantity":3},{"productId":"rice","quantity":1}]})", true},
      {R"({"items":[{"productId":"milk","quantity":2},{"productId":"rice","quantity":1}],"grandTotal":2430.01})",
       true},
      // Quantities whose sum 64 bits cannot hold, though it wraps round to the sale's.
      {R"({"items":[{"productId":"milk","quantity":9223372036854775807},)"
       R"({"productId":"milk","quantity":-9223372036854775807},{"productId":"milk","quantity":2},)"
       R"({"productId":"rice","quantity":1}]})",
       false},
      {R"({"items":[{"productId":"milk","quantity":9223372036854775807},{"productId":"milk","quantity":3},)"
       R"({"productId":"milk","quantity":-9223372036854775807},{"productId":"milk","quantity":-1},)"
       R"({"productId":"rice","quantity":1}]})",
       true},
  };
  for (const auto& [booked, another] : cases) {
    EXPECT_EQ(is_booking_of_another_sale(sale, Json::parse(booked)), another) << booked;
  }
}

// The same basket sold again by another cashier: the cloud's record completed the first cashier's cart.
TEST(CloudReceipt, ABookingInAnotherCartSessionIsOfAnotherSale) {
  const std::string session = "5b0a3a34-8a52-4c3f-9d0e-2f1b7c6a9e10";
  const auto in = [](const std::string& id) { return Json::object({{"activitySessionId", Json(id)}}); };
  EXPECT_FALSE(is_booking_in_another_session(in(session), in(session)));
  // Braces and capitals do not make another session: this is the same UUID written differently.
  EXPECT_FALSE(is_booking_in_another_session(in(session), in("{5B0A3A34-8A52-4C3F-9D0E-2F1B7C6A9E10}")));
  EXPECT_TRUE(is_booking_in_another_session(in(session), in(new_uuid())));
  // A record or a sale that names no session, as a cloud or counter that keeps none, tells nothing.
  EXPECT_FALSE(is_booking_in_another_session(in(session), Json::object({{"activitySessionId", Json()}})));
  EXPECT_FALSE(is_booking_in_another_session(Json::object(), in(session)));
  // Text that is not a UUID counts like a session that is not named.
  EXPECT_FALSE(is_booking_in_another_session(in(session), in("not a session")));
}

// The number must follow from the sale's contents alone, so that counters which never spoke to
// each other arrive at the same one.
TEST(CloudReceipt, ASaleGoesAgainUnderOneNumberOfItsOwnWhoeverSendsIt) {
  const auto sale = [](const char* lines, const char* total) {
    return Json::parse(
        fmt::format(R"({{"idempotencyKey":"k","items":[{}],"totals":{{"grandTotal":{}}}}})", lines, total));
  };
  const auto number =
      own_number_of(sale(R"({"productId":"rice","quantity":1},{"productId":"milk","quantity":2})", "2430"));
  EXPECT_TRUE(is_uuid(number));
  EXPECT_NE(number, "k");
  // The same sale, its lines split or in another order, as another counter sends it.
  EXPECT_EQ(own_number_of(sale(R"({"productId":"milk","quantity":1},{"productId":"rice","quantity":1},)"
                               R"({"productId":"milk","quantity":1})",
                               "2430.00")),
            number);
  // The key "k" is the same throughout, so one more milk or half a rupee must be enough to change
  // the number.
  for (const auto& other :
       {sale(R"({"productId":"rice","quantity":1},{"productId":"milk","quantity":3})", "2430"),
        sale(R"({"productId":"rice","quantity":1},{"productId":"milk","quantity":2})", "2430.5")}) {
    EXPECT_NE(own_number_of(other), number) << other.dump();
  }
}

}  // namespace
}  // namespace pos::coordinator
