// What the merchant's cloud answers, as the stock authority reads it.
#include "coordinator/cloud_receipt.h"
#include "coordinator/stock_download.h"
#include "target.h"

namespace pos::fuzz {
namespace {

using namespace coordinator;

constexpr StockDownloadRules kRules{.missing_inventory = "missing inventory",
                                    .missing_inventory_status = "missing status",
                                    .missing_batch_status = "missing batch status",
                                    .batch_quantity_may_be_plain = true};

Json line(const char* product, int quantity, const Json& allocations) {
  return Json::object({{"productId", product}, {"quantity", quantity}, {"batchAllocations", allocations}});
}

Json allocation(const char* batch, int quantity) {
  return Json::object({{"batchId", batch}, {"quantity", quantity}});
}

}  // namespace

// The checks of a booking against the sale that was sent: whatever the cloud answers, they decide.
Target cloud_booking() {
  // The two batches add up to the line's three pills, while the milk has null allocations, so the
  // seed holds both forms.
  const Json allocations = Json::array({allocation("B2", 2), allocation("B1", 1)});
  const Json sale =
      Json::object({{"items", Json::array({line("pills", 3, allocations), line("milk", 1, Json())})},
                    {"totals", Json::object({{"grandTotal", 310.5}})}});
  // The booking starts as a copy of the sale and so agrees with it. Its total is the text "310.50"
  // against the number 310.5, which gives the input both ways of writing an amount.
  Json booked = sale;
  booked.set("saleId", "cloud-1");
  booked.set("grandTotal", "310.50");
  return {{Json::object({{"sale", sale}, {"booked", booked}}).dump()}, [](std::string_view input) {
            const auto call = Json::parse(input);
            // The pair holds copies of both values, and the reference keeps it alive to the end of
            // the function.
            const auto& [sale, booked] = std::pair(call["sale"], call["booked"]);
            cloud_sale_id(booked);
            // The sale's items are known to be an array before the allocations are compared; the
            // booking's items go in unchecked, since the cloud may answer anything.
            if (!is_booking_of_another_sale(sale, booked) && sale["items"].is_array())
              allocations_match(sale["items"], booked["items"]);
          }};
}

// The stock download's pages, in the order asked for: refused, or rows that a stock authority can hold.
Target stock_pages() {
  const Json inventory = Json::object(
      {{"inventory", Json::array({Json::object({{"storeId", "s"}, {"productId", "pills"}, {"quantity", 10}}),
                                  Json::object({{"storeId", "s"}, {"productId", "milk"}, {"quantity", 4}})})},
       {"hasMore", false}});
  const auto batch = [](const char* id, const Json& expiry) {
    return Json::object({{"storeId", "s"},
                         {"id", id},
                         {"productId", "pills"},
                         {"status", "ACTIVE"},
                         {"expiryDate", expiry},
                         {"availableQty", 6}});
  };
  // Both batch pages name b1 as the place to go on from, which is the last batch of the first
  // page; only `more` tells whether another page follows.
  const auto batches = [](const Json& rows, bool more) {
    return Json::object(
        {{"storeId", "s"}, {"seedVersion", 3}, {"batches", rows}, {"hasMore", more}, {"nextAfterId", "b1"}});
  };
  // One inventory page, then two batch pages. Between them the batches cover an expiry far ahead,
  // none at all and one long past.
  const Json pages =
      Json::array({inventory, batches(Json::array({batch("b1", "2999-05-01")}), true),
                   batches(Json::array({batch("b2", Json()), batch("b3", "2001-01-01")}), false)});
  return {{pages.dump()}, [](std::string_view input) {
            const auto pages = Json::parse(input);
            std::size_t next = 0;
            // Ignores the address asked for and serves the pages in turn. Running out is a
            // refusal, so an input whose pages all claim that more follow still comes to an end.
            const auto fetch = [&](const std::string&) {
              require(pages.is_array() && next < pages.items().size(), "no more pages");
              return pages.items()[next++];
            };
            // The authority already holds 2 of batch b1 while the seed's page says 6, so the
            // reading meets a batch that both sides know.
            const std::vector<StockRow> current{{"pills", "b1", 2, "2999-05-01", true}};
            for (const auto& row : read_stock_pages(fetch, "s", true, kRules, [&] { return current; })) {
              // Refusing the pages is a valid outcome. Rows that do come back must lie between 0
              // and kMaxStockQuantity, and one outside that range is thrown as a logic_error.
              if (row.quantity < 0 || row.quantity > kMaxStockQuantity)
                throw std::logic_error("a stock row that no authority can hold");
            }
          }};
}

}  // namespace pos::fuzz
