// Mutations that travel as offline events.
#pragma once

#include "sync/push/mutation_rows.h"

namespace pos::sync {

// None when the mutation has no such event.
std::optional<std::string_view> legacy_event_type(const SyncMutationRow& row);

// Sends the mutation with this token, and records its outcome. An audited sale or refund counts as synced
// only when the cloud names its record.
Outcome replay_mutation_as_event(SyncSession& session, const std::string& token, const SyncMutationRow& row);

}  // namespace pos::sync
