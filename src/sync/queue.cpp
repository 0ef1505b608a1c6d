/*
 * Keeps the page's queue items in sync_queue and its cursors in sync_state. Each function opens a
 * connection of its own, so calls share nothing but the database. An item is inserted, listed, and
 * later moved to FAILED or SYNCED by its id; a cursor is read and written whole, with its module
 * as the key.
 */
#include "sync/queue.h"

#include "base/uuid.h"
#include "db/connection.h"

namespace pos::sync {
namespace {

// read_item takes these columns by number, so a column added in the middle shifts those after it.
// The rest is joined in as SQL: values belong in bound parameters.
std::string select_items(std::string_view rest) {
  return std::string(R"(
      SELECT id,record_type,record_id,operation,payload_json,status,attempts,last_error,created_at,updated_at
      FROM sync_queue )")
      .append(rest);
}

SyncQueueItem read_item(const db::Row& row) {
  return {row.text(0), row.text(1),    row.optional_text(2), row.text(3), Json::try_parse(row.text(4)),
          row.text(5), row.integer(6), row.optional_text(7), row.text(8), row.text(9)};
}

}  // namespace

SyncQueueItem enqueue_sync(const AppState& state, const EnqueueSyncInput& input) {
  const auto id = new_uuid();
  auto db = db::open_db(state.db_path);
  db.run("INSERT INTO sync_queue(id,record_type,record_id,operation,payload_json) VALUES(?1,?2,?3,?4,?5)", id,
         input.record_type, input.record_id, input.operation, input.payload.dump());
  // Read back because the insert leaves status, attempts and both times to the table.
  return read_item(db.row(select_items("WHERE id=?1"), id));
}

std::vector<SyncQueueItem> list_sync_queue(const AppState& state, const std::optional<std::string>& status) {
  auto db = db::open_db(state.db_path);
  std::vector<SyncQueueItem> items;
  // With no status, ?1 is NULL and lets each row through; with 'FAILED' the second half decides.
  // The rowid settles the order of items created at the same time.
  const auto sql = select_items("WHERE ?1 IS NULL OR status=?1 ORDER BY created_at,rowid LIMIT 100");
  for (const auto& row : db.query(sql, status)) items.push_back(read_item(row));
  return items;
}

void mark_sync_failed(const AppState& state, const MarkSyncInput& input) {
  auto db = db::open_db(state.db_path);
  db.run(
      R"(UPDATE sync_queue SET status='FAILED', attempts=attempts+1, last_error=?2, updated_at=CURRENT_TIMESTAMP
            WHERE id=?1)",
      input.id, input.error);
}

// Clears the last error but leaves attempts as it was, so that number counts failures.
void mark_sync_success(const AppState& state, const MarkSyncInput& input) {
  auto db = db::open_db(state.db_path);
  db.run(
      R"(UPDATE sync_queue SET status='SYNCED', backend_record_id=?2, last_error=NULL, updated_at=CURRENT_TIMESTAMP
            WHERE id=?1)",
      input.id, input.backend_record_id);
}

std::optional<SyncCursor> read_sync_cursor(const AppState& state, const std::string& module) {
  auto db = db::open_db(state.db_path);
  auto row = db.query(
      "SELECT cursor,updated_after,last_server_time,notes,last_synced_at FROM sync_state WHERE module=?1",
      module);
  if (!row.next()) return std::nullopt;
  // The inner braces fill the inherited fields in the order of their declaration; the time of the
  // last sync, column 4, is the struct's own.
  return SyncCursor{
      {module, row.optional_text(0), row.optional_text(1), row.optional_text(2), row.optional_text(3)},
      row.optional_text(4)};
}

void write_sync_cursor(const AppState& state, const WriteSyncCursorInput& input) {
  auto db = db::open_db(state.db_path);
  db.run(
      R"(INSERT OR REPLACE INTO sync_state(module,cursor,updated_after,last_server_time,last_synced_at,notes)
            VALUES(?1,?2,?3,?4,CURRENT_TIMESTAMP,?5))",
      input.module, input.cursor, input.updated_after, input.last_server_time, input.notes);
}

}  // namespace pos::sync
