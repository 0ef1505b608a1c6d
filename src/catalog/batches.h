// Batch-tracked stock: the local copy of the cloud's batches, and what can be sold from them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/record.h"
#include "db/app_state.h"
#include "db/connection.h"

namespace pos::catalog {

struct StockBatch {
  std::string id;
  std::string batch_no;
  std::optional<std::string> expiry_date;
  std::int64_t available_qty = 0;  // less its reservations
  std::string status;
  bool sellable = false;

  static constexpr auto json() {
    using R = StockBatch;
    return record("StockBatch", field("id", &R::id), field("batchNo", &R::batch_no),
                  field("expiryDate", &R::expiry_date), field("availableQty", &R::available_qty),
                  field("status", &R::status), field("sellable", &R::sellable));
  }
};

// Every batch of the product, sellable or not, the first to expire first.
std::vector<StockBatch> list_batch_availability(db::Connection& db, std::string_view store_id,
                                                std::string_view product_id);

// The same for this counter's store; empty when that keeps no batches.
std::vector<StockBatch> product_batches(const AppState& state, const std::string& product_id);

// How much of the product can be sold now and, when nothing can, why not.
Json pharmacy_availability(db::Connection& db, std::string_view store_id, std::string_view product_id);

// A page of the batches that have "expired", or expire within "30", "60" or "90" ("all") days.
Json expiry_stock(const AppState& state, const std::string& filter, const std::string& search,
                  std::int64_t page);

// Stores a batch as the cloud sent it, unless a newer version of it is stored.
void upsert_inventory_batch(db::Connection& db, const Json& batch, std::int64_t version);

}  // namespace pos::catalog
