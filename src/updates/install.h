#pragma once

#include "updates/updater.h"

namespace pos::updates {

// Starts the staged installer, provided that the manifest still offers it and the counter is at rest.
// After that the database stays closed and the program is asked to end.
void install_update(Updater& updater, bool approved);

}  // namespace pos::updates
