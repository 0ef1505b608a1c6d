#pragma once

#include "sync/session.h"

namespace pos::sync {

// Applies the cloud's changes since the last pull, a page to a transaction. A page is committed together with
// the version to acknowledge, and the cursor moves only once the cloud has taken that acknowledgement; so
// wherever a pull is cut off, the next one goes on from there.
void pull_cloud_changes(SyncSession& session);

}  // namespace pos::sync
