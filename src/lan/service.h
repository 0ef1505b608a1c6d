// The coordinator's background service: its HTTPS server, its announcement and its outbox sender.
#pragma once

#include "db/app_state.h"

namespace pos::lan {

// Does nothing when the service runs already, or when this PC is not a coordinator.
void start_lan_host(const AppState& app);

// Returns once the service's threads have ended.
void stop_lan_service();

}  // namespace pos::lan
