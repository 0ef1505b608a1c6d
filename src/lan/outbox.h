#pragma once

#include <stop_token>

#include "db/app_state.h"

namespace pos::lan {

// The body of the coordinator's sender thread: uploads the group's sales in the order of their confirmation,
// and refreshes the stock once none waits. A pass every 45 seconds, and ever fewer after failures.
void coordinator_outbox_loop(const AppState& app, const std::stop_token& stop);

}  // namespace pos::lan
