#pragma once

#include "db/app_state.h"
#include "pricing/sale.h"

namespace pos::sales {

// Turns the page's cart into a stored sale that the coordinator has confirmed. The same request may be
// repeated at any time and makes one sale. While a sale's outcome is open, every failure is marked
// "[SALE_PENDING]", so that the page retries that sale instead of starting another.
pricing::CompleteSaleResult complete_sale(const AppState& state, const pricing::CompleteSaleInput& input);

// Submits the pending sale again, if there is one and the cashier is not doing so just now.
void finish_pending_sale(const AppState& state);

}  // namespace pos::sales
