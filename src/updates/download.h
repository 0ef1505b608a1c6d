#pragma once

#include "updates/updater.h"

namespace pos::updates {

// Fetches the manifest. None when it offers nothing newer.
std::optional<OfferedRelease> check_for_update(Updater& updater);

// One attempt, which reports its progress. Returns the verified installer; a failure leaves no partial file.
std::string download_update(Updater& updater, const Staged& release);

}  // namespace pos::updates
