#pragma once

#include "db/app_state.h"

namespace pos::sync {

// One pass of the receipt worker: finishes a sale whose commit was interrupted, then uploads the oldest
// receipts in order. One that the cloud refuses is set aside as a conflict; any other failure ends the pass.
void drain_pending_sales(const AppState& state);

}  // namespace pos::sync
