#pragma once

#include "db/app_state.h"

namespace pos::app {

// Brings the database up to date and starts the background workers. A failure must stop the start.
// The state and the workers last until the process ends, which it must do without running destructors.
const AppState& setup_app(Host host);

}  // namespace pos::app
