#pragma once

#include "sync/session.h"

namespace pos::sync {

// Unless the store is seeded: replaces its batches, all at once, with a snapshot of the cloud's, and moves
// the changes cursor back to that snapshot so that the feed replays what happened since.
void pull_batch_seed(SyncSession& session, const std::string& store_id);

}  // namespace pos::sync
