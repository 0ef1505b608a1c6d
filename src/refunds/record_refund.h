#pragma once

#include "db/app_state.h"

namespace pos::refunds {

// Saves a refund whole or not at all, and returns its id: the payload's `requestId`. Saving the same payload
// again returns that id and changes nothing.
std::string record_refund(const AppState& state, const Json& payload);

}  // namespace pos::refunds
