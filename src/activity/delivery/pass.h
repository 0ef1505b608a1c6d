#pragma once

#include "db/app_state.h"

namespace pos::activity {

// Sends the cloud as much saved activity as it will take now. One pass runs at a time. Its first failure is
// thrown, and kept for the owner's report until the next pass.
void deliver_cashier_activity(const AppState& state);

}  // namespace pos::activity
