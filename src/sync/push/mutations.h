#pragma once

#include "sync/session.h"

namespace pos::sync {

// Sends the oldest queued mutations by one road, and counts their outcomes into `result`. Audited refunds go
// first, then other money and stock; the rest of the batch waits for a later run.
void push_sync_mutations(SyncSession& session, SyncRunResult& result);

}  // namespace pos::sync
