#pragma once

#include <optional>

#include "db/app_state.h"

namespace pos::app {

// Returns the counter to its first start. Nothing is deleted before a backup has been written and checked,
// nor, unless `discard_pending` says so, while anything has yet to reach the cloud.
void factory_reset(const AppState& state, std::optional<bool> discard_pending);

}  // namespace pos::app
