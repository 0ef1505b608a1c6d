#pragma once

#include "sync/session.h"

namespace pos::sync {

// Announces this counter with its store and register, records the binding that the cloud confirms, and
// then pulls the cloud's changes.
void register_sync_device(SyncSession& session);

}  // namespace pos::sync
