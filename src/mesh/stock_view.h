// What this counter believes of the shop's stock without asking anyone: the replicated stock, or the cached
// cloud stock until that is seeded, less its own offline sales. These run on the engine thread.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "coordinator/state.h"

namespace pos::mesh {

struct CloudStockSnapshot {
  coordinator::Scope scope;
  std::vector<coordinator::StockRow> rows;
  std::vector<std::string> included_receipts;  // offline sales that the rows already reflect

  static constexpr auto json() {
    using Snapshot = CloudStockSnapshot;
    return record("CloudStockSnapshot", field("scope", &Snapshot::scope), field("rows", &Snapshot::rows),
                  field("included_receipts", &Snapshot::included_receipts));
  }
};

// Whose figures the view starts from: the replicated stock once seeded, or the cached cloud stock even then,
// as a copy of the log that went back bills offline (see copy_stock.h).
enum class StockFigures { kOwn, kCloud };

// Both fail until there is either.
std::vector<coordinator::StockRow> view_stock(coordinator::CoordinatorState& state, db::Connection& db,
                                              StockFigures figures = StockFigures::kOwn);
std::vector<coordinator::StockRow> view_stock_of(coordinator::CoordinatorState& state, db::Connection& db,
                                                 const std::set<std::string>& product_ids,
                                                 StockFigures figures = StockFigures::kOwn);

// A text that differs whenever `view_stock` does, and is far cheaper. None until the log holds the stock, or
// while the view starts from the cloud's figures.
std::optional<std::string> view_revision(coordinator::CoordinatorState& state, db::Connection& db,
                                         StockFigures figures = StockFigures::kOwn);

}  // namespace pos::mesh
