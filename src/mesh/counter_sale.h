#pragma once

#include "db/app_state.h"
#include "db/connection.h"
#include "pricing/sale.h"

namespace pos::mesh {

// Refuses a new sale until the engine runs and knows the shop's stock.
void check_counter_sale_ready(const AppState& app, db::Connection& db,
                              const pricing::CompleteSaleInput& input);

// Has the leader confirm the sale, or bills it offline when none answers, and stores it. The sale is the
// counter's pending attempt from before the first request until it is stored or finally refused; any other
// failure begins "[SALE_PENDING] ", and the same call finishes the sale later.
pricing::CompleteSaleResult submit_counter_sale(const AppState& app, db::Connection& db,
                                                const pricing::CompleteSaleInput& input);

}  // namespace pos::mesh
