#pragma once

#include "updates/updater.h"

namespace pos::updates {

// The update host answered that it has no manifest (404 or 410): the maker withdrew the release.
class ReleaseWithdrawn : public Error {
 public:
  using Error::Error;
};

// Fetches the manifest. None when it offers nothing newer; ReleaseWithdrawn when there is none.
std::optional<OfferedRelease> check_for_update(Updater& updater);

// One attempt, which reports its progress. Returns the verified installer; a failure leaves no partial file.
std::string download_update(Updater& updater, const Staged& release);

}  // namespace pos::updates
