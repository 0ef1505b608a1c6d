// What the operator can do about a conflict. Only the cloud can settle one, and every action is audited.
#pragma once

#include "base/record.h"
#include "db/app_state.h"

namespace pos::sync {

struct ResolveConflictInput {
  std::string client_mutation_id;
  std::optional<std::string> note;

  static constexpr auto json() {
    using R = ResolveConflictInput;
    return record("ResolveConflictInput", field("clientMutationId", &R::client_mutation_id),
                  field("note", &R::note))
        .allow_short_arrays();
  }
};

// Queues the named mutations and refused receipts again, unchanged; returns how many there were.
std::int64_t retry_sync_conflicts(const AppState& state, const std::vector<std::string>& ids);

// The owner sets refused receipts aside, or brings them back: all of them, or none.
std::int64_t archive_receipt_conflicts(const AppState& state, const std::vector<std::string>& ids,
                                       const std::string& reason, bool restore, bool confirmed);

// Always refuses, and says what to do instead.
void resolve_sync_conflict(const ResolveConflictInput& input);

}  // namespace pos::sync
