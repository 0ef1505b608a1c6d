#pragma once

#include "mesh/config.h"
#include "mesh/sale_request.h"
#include "mesh/stock_view.h"

namespace pos::mesh {

// Bills a sale without the leader: authorises it against this counter's own view of the stock, journals it
// for a later import into the log, and returns its SaleReply. A repeated request gets its first reply. Runs
// on the engine thread.
Json handle_counter_sale(coordinator::CoordinatorState& state, db::Connection& db, const Config& config,
                         const CounterSaleRequest& request, StockFigures figures = StockFigures::kOwn);

// Whether a sale must stay off the leader, because it or an earlier one is in the journal and would otherwise
// be overtaken.
bool journal_comes_first(db::Connection& db, std::string_view request_id);

}  // namespace pos::mesh
