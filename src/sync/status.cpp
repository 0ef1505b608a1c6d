/*
 * Counts and lists what has not reached the cloud, from the outbox, the mutations, the sales and
 * the mesh. Both reports first put interrupted rows back among the waiting ones, so asking for the
 * status can also write. The counts and the lists are separate queries without a common
 * transaction, and a run under way may change rows between them.
 */
#include "sync/status.h"

#include <fmt/core.h>

#include "activity/delivery/queue.h"
#include "db/device.h"
#include "mesh/books_gap.h"
#include "mesh/engine.h"
#include "mesh/status.h"
#include "sync/session.h"

namespace pos::sync {
namespace {

// The tables name their status column differently. Both names are formatted into the SQL, where
// they cannot be bound, so they must come from constants such as those below.
struct StatusColumn {
  std::string_view table;
  std::string_view column;
};

constexpr StatusColumn kOutbox{"sync_outbox", "status"};
constexpr StatusColumn kMutations{"sync_mutations", "sync_status"};
constexpr StatusColumn kSales{"sales", "sync_state"};

std::int64_t count(db::Connection& db, StatusColumn rows, std::string_view status) {
  return db.value<std::int64_t>(fmt::format("SELECT COUNT(*) FROM {} WHERE {}=?1", rows.table, rows.column),
                                status);
}

// Formatting fills in {0} and {1}, the table and its column; ?1 and ?2 stay as bound statuses.
// COALESCE writes the message about the interruption only where no error is stored, so an earlier
// reason survives.
void requeue(db::Connection& db, StatusColumn rows, std::string_view in_flight, std::string_view waiting) {
  constexpr std::string_view kRequeue = R"(
      UPDATE {0} SET {1}=?2, updated_at=CURRENT_TIMESTAMP,
                     last_error=COALESCE(last_error,'Previous sync was interrupted before completion')
      WHERE {1}=?1)";
  // Even an UPDATE that matches nothing waits for other writers, and the page asks for the status often.
  if (count(db, rows, in_flight) == 0) return;
  // A failed write is dropped and the rows stay in flight until the next call finds them.
  try_write(db, fmt::format(kRequeue, rows.table, rows.column), in_flight, waiting);
}

// A database failure here must not cost the page the rest of its status.
std::string device_id_or_unknown(db::Connection& db) {
  try {
    return db::ensure_device_id(db);
  } catch (const db::DatabaseError&) {
    return "unknown-device";
  }
}

void append_rows(Json::Array& list, db::Connection& db, std::string_view sql) {
  for (const auto& row : db.query(sql)) list.push_back(row.to_object());
}

// Empty when no engine is running, as for a counter that works alone.
std::string mesh_notice() {
  const auto engine = mesh::running_mesh_engine();
  return engine ? engine->notice() : "";
}

bool mesh_may_go_on() {
  const auto engine = mesh::running_mesh_engine();
  return engine && engine->may_go_on;
}

}  // namespace

void reset_interrupted_sync_rows(db::Connection& db) {
  requeue(db, kMutations, "SYNCING", "PENDING");
  requeue(db, kOutbox, "PENDING_SYNC", "QUEUED");
}

// The reset comes before the counts: one SYNCING mutation and one PENDING_SYNC event add two to
// queued and nothing to pending. The field online is not set here and keeps its default of true.
OutboxStatus outbox_status(const AppState& state) {
  auto db = db::open_db(state.db_path);
  reset_interrupted_sync_rows(db);
  return {.audit_pending =
              db.value<std::int64_t>("SELECT COUNT(*) FROM desktop_activity_delivery WHERE acknowledged=0"),
          .queued = count(db, kOutbox, "QUEUED") + count(db, kMutations, "PENDING") +
                    mesh::count_pending_upload_sales(db),
          .pending = count(db, kOutbox, "PENDING_SYNC") + count(db, kMutations, "SYNCING"),
          .failed = count(db, kOutbox, "FAILED") + count(db, kMutations, "FAILED"),
          .conflicts = count(db, kMutations, "CONFLICT") + count(db, kSales, "CONFLICT"),
          .archived = count(db, kSales, "ARCHIVED_UNSYNCED"),
          .device_id = device_id_or_unknown(db),
          .mesh_notice = mesh_notice(),
          .books_notice = mesh::books_gap_notice(db),
          .mesh_may_go_on = mesh_may_go_on(),
          .cashiers_to_sign_in = activity::cashiers_to_sign_in(db)};
}

SyncDebugSnapshot sync_debug_snapshot(const AppState& state) {
  auto db = db::open_db(state.db_path);
  reset_interrupted_sync_rows(db);
  SyncDebugSnapshot snapshot;
  // Sorted by datetime() so that times written in different formats compare as times. The payload
  // is cut to 700 characters, so it may no longer parse as JSON.
  append_rows(snapshot.outbox, db, R"(
      SELECT id, event_type AS eventType, status, attempts, last_error AS lastError, created_at AS createdAt,
             updated_at AS updatedAt, substr(payload_json,1,700) AS payload
      FROM sync_outbox WHERE status IN ('QUEUED','FAILED','PENDING_SYNC')
      ORDER BY datetime(created_at), rowid LIMIT 25)");
  // The outbox list joins three sources one after another, each in its own order; the whole is not
  // sorted by age.
  for (const auto& conflict : mesh::list_mesh_receipt_conflicts(db)) snapshot.outbox.push_back(conflict);
  // The prefix compared is 11 characters long, its closing space included: a conflict of
  // '[ARCHIVED] x' shows as ARCHIVED_UNSYNCED, any other text as CONFLICT.
  append_rows(snapshot.outbox, db, R"(
      SELECT request_id AS id, 'ACTIVATION_SALE' AS eventType, conflict AS lastError,
             IIF(substr(conflict,1,11)='[ARCHIVED] ','ARCHIVED_UNSYNCED','CONFLICT') AS status
      FROM pos_activation_receipts WHERE server_id IS NULL AND conflict IS NOT NULL ORDER BY rowid LIMIT 100)");
  append_rows(snapshot.mutations, db, R"(
      SELECT client_mutation_id AS clientMutationId, entity_type AS entityType, action,
             sync_status AS syncStatus, retry_count AS retryCount, last_error AS lastError,
             created_at AS createdAt, updated_at AS updatedAt, substr(payload_json,1,700) AS payload
      FROM sync_mutations WHERE sync_status IN ('PENDING','SYNCING','FAILED','CONFLICT')
      ORDER BY datetime(created_at), rowid LIMIT 25)");
  return snapshot;
}

}  // namespace pos::sync
