// The queued mutations as a push reads them, and the writes that record what became of each.
#pragma once

#include "sync/session.h"

namespace pos::sync {

struct SyncMutationRow {
  std::string client_mutation_id;
  std::string device_id;
  std::optional<std::string> register_id;
  std::optional<std::string> session_id;
  std::string entity_type;
  std::optional<std::string> entity_id;
  std::string action;
  Json payload;  // null when the stored text is not JSON
  std::optional<std::int64_t> base_version;

  static constexpr auto json() {
    using R = SyncMutationRow;
    return record("SyncMutationRow", field("clientMutationId", &R::client_mutation_id),
                  field("deviceId", &R::device_id), field("registerId", &R::register_id),
                  field("sessionId", &R::session_id), field("entityType", &R::entity_type),
                  field("entityId", &R::entity_id), field("action", &R::action),
                  field("payload", &R::payload), field("baseVersion", &R::base_version));
  }
};

// The oldest fifty that are waiting or have failed.
std::vector<SyncMutationRow> read_push_batch(db::Connection& db);

// The kind of the cashier activity event that recorded the mutation's entity; empty when none did.
std::string recorded_activity_kind(db::Connection& db, const SyncMutationRow& row);

// Counts an attempt and marks the row as in flight.
void mark_mutation_syncing(db::Connection& db, const SyncMutationRow& row);

// Also marks the local record that the mutation describes, and gives it what the cloud sent of its identity.
Outcome mark_mutation_synced(db::Connection& db, const SyncMutationRow& row,
                             const std::optional<std::string>& server_id,
                             std::optional<std::int64_t> server_version = std::nullopt);

Outcome mark_mutation_failed(db::Connection& db, const SyncMutationRow& row, std::string_view message);

// A conflict waits for the operator. Its detail is the cloud's own description, or else the message.
Outcome mark_mutation_conflict(db::Connection& db, const SyncMutationRow& row, std::string_view message);
Outcome mark_mutation_conflict(db::Connection& db, const SyncMutationRow& row, std::string_view message,
                               const Json* detail);

// Whether a failure's text says that sending the same again cannot help.
bool is_conflict_error(std::string_view text);

}  // namespace pos::sync
