// The two ways in which the page brings the counter up to date. They take turns: a second caller waits.
#pragma once

#include "sync/session.h"

namespace pos::sync {

// Pulls the cloud's changes, pushes a batch of what is queued, and pulls again if any of it went through.
SyncRunResult run_outbox_sync(const AppState& state);

// Pulls the cloud's changes and then refreshes the stock that the counters sell from.
Json refresh_management_cache(const AppState& state);

}  // namespace pos::sync
