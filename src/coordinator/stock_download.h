// The cloud's stock of a store, as rows for a stock authority.
#pragma once

#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "coordinator/records.h"
#include "db/app_state.h"

namespace pos::coordinator {

// The counter group and the mesh read the same pages, but word their refusals differently.
struct StockDownloadRules {
  std::string_view missing_inventory;
  std::string_view inventory_store_mismatch;
  std::string_view missing_product;
  std::string_view invalid_quantity;
  std::string_view missing_inventory_status;  // when empty, a page that does not say counts as having more
  std::string_view batch_page_store_mismatch;
  std::string_view missing_seed_version;
  std::string_view seed_version_changed;
  std::string_view missing_batches;
  std::string_view missing_batch_product;
  std::string_view invalid_batch_quantity;
  std::string_view missing_batch_status;     // likewise
  bool batch_quantity_may_be_plain = false;  // "quantity" stands in for a missing "availableQty"
};

// The rows that the stock authority holds now; asked for only when the cloud sent a product a figure above
// the largest that a product can hold, whose rows then stay as they are.
using CurrentStock = std::function<std::vector<StockRow>()>;

// One row for each product, or in a store that keeps batches for each of its active, unexpired batches. The
// product's total is shared out among those in the cloud's order, so they never add up to more. A product
// whose figure is out of bounds keeps its `current` rows, and is named in the debug log.
std::vector<StockRow> download_cloud_stock(const AppState& app, const std::string& store_id,
                                           const StockDownloadRules& rules, const CurrentStock& current,
                                           const std::stop_token& stop = {});

// The same over any source of pages, which is given a path and its query.
using PageSource = std::function<Json(const std::string& path)>;
std::vector<StockRow> read_stock_pages(const PageSource& fetch, const std::string& store_id,
                                       bool keeps_batches, const StockDownloadRules& rules,
                                       const CurrentStock& current);

}  // namespace pos::coordinator
