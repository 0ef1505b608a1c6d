// The stock that a coordinator store hands out.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "coordinator/records.h"
#include "db/connection.h"

namespace pos::coordinator {

// Loads the first stock, all or nothing. A row that an offline sale added earlier is overwritten, and its
// claims stay.
void seed_authority_stock(db::Connection& store, const Scope& scope, const std::vector<StockRow>& rows);

// Sets every row to the given figures, and rows that are not given to 0. The claims are the caller's to
// clear.
void replace_stock(db::Connection& store, const std::vector<StockRow>& rows);

// Whether there are no claims and `replace_stock` would leave every row as it is.
bool stock_is_exactly(db::Connection& store, const std::vector<StockRow>& rows);

// The rows less their claims, never below 0: those without an expiry date first, then the earliest.
std::vector<StockRow> list_available_coordinator_stock(db::Connection& store);
std::vector<StockRow> list_available_product_stock(db::Connection& store, std::string_view product_id);

// The row that a line draws on, less its claims. Offline sales can take that below 0.
std::optional<StockRow> find_claimable_row(db::Connection& store, const RequestedStock& line);

}  // namespace pos::coordinator
