#pragma once

#include "updates/updater.h"

namespace pos::updates {

// Looks for a newer release and stages it. Ends as "current" or "ready"; a failure also becomes the status.
UpdateStatus check_update(Updater& updater);

}  // namespace pos::updates
