// Entity changes that wait for the next sync run.
#pragma once

#include "base/record.h"
#include "db/app_state.h"
#include "db/connection.h"

namespace pos::journal {

struct EnqueueMutationInput {
  std::string entity_type;
  std::string action;
  Json payload;
  std::optional<std::string> client_mutation_id;
  std::optional<std::string> entity_id;
  std::optional<std::string> register_id;
  std::optional<std::string> session_id;
  std::optional<std::int64_t> base_version;

  static constexpr auto json() {
    using T = EnqueueMutationInput;
    return record("EnqueueMutationInput", field("entityType", &T::entity_type), field("action", &T::action),
                  field("payload", &T::payload), field("clientMutationId", &T::client_mutation_id),
                  field("entityId", &T::entity_id), field("registerId", &T::register_id),
                  field("sessionId", &T::session_id), field("baseVersion", &T::base_version))
        .allow_short_arrays();
  }
};

// Queues the change inside the caller's transaction and returns its id. An id that is already queued keeps
// its first row, so a caller may repeat this.
std::string insert_sync_mutation(db::Connection& db, const EnqueueMutationInput& input);

// The same on a connection of its own.
std::string enqueue_mutation(const AppState& state, const EnqueueMutationInput& input);

}  // namespace pos::journal
