#pragma once

#include "db/app_state.h"
#include "refunds/refund_row.h"

namespace pos::refunds {

// Has the cloud record the refund, then stores it as uploaded. The request is on disk before it is sent and
// the reply before it is judged, so a retry after any failure sends the same request or none.
void record_credit_refund(const AppState& state, db::Connection& db, const Refund& refund);

}  // namespace pos::refunds
