// Which stock each line of a sale takes.
#pragma once

#include <cmath>
#include <string_view>
#include <vector>

#include "coordinator/records.h"
#include "db/connection.h"
#include "pricing/sale.h"

namespace pos::coordinator {

// Checks each line and chooses its stock: the batches that the cashier named, else the earliest to expire.
// Writes the choice into the lines' allocations, and returns the stock to claim.
std::vector<RequestedStock> allocate_stock(db::Connection& store, std::string_view request_id,
                                           std::vector<pricing::SaleItemInput>& items, std::string_view day);

// By the `products` table of a counter's catalogue or of a replicated store.
bool is_product_active(db::Connection& db, std::string_view product_id);

inline bool is_amount(double amount) {
  return std::isfinite(amount) && amount >= 0;
}

}  // namespace pos::coordinator
