#pragma once

#include "db/app_state.h"
#include "pricing/sale.h"

namespace pos::sales {

// Stores a sale that the coordinator has confirmed, with its lines, payment, refund basis, completion event
// and receipt envelope, all or nothing. Safe to repeat: a retry finds the lines and adds nothing.
void record_completed_sale(const AppState& state, const pricing::SaleReply& reply);

}  // namespace pos::sales
