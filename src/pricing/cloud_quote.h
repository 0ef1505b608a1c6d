#pragma once

#include "db/app_state.h"
#include "pricing/sale.h"

namespace pos::pricing {

// Asks the cloud to price the cart under its item policies. None when the cloud cannot be reached or is
// unavailable: the counter then sells at its own quote.
std::optional<Json> quote_item_policies(const AppState& state, const CompleteSaleInput& sale);

}  // namespace pos::pricing
