#pragma once

#include "db/app_state.h"

namespace pos::app {

// Starts the background threads. They are never joined: they end with the process.
void start_workers(const AppState& state);

}  // namespace pos::app
