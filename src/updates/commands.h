// The page's commands, on the program's one updater.
#pragma once

#include "updates/updater.h"

namespace pos::updates {

UpdateStatus update_status_command(const AppState& state);
UpdateStatus check_update_command(const AppState& state);
void install_update_command(const AppState& state, bool approved);

}  // namespace pos::updates
