// A work queue and cursors that are kept for the page. Nothing here works the queue off.
#pragma once

#include "base/record.h"
#include "db/app_state.h"

namespace pos::sync {

// What the page supplies for a new item. Its id is made on insertion, and the table sets its first
// status.
struct EnqueueSyncInput {
  std::string record_type;
  std::optional<std::string> record_id;
  std::string operation;
  Json payload;

  static constexpr auto json() {
    using R = EnqueueSyncInput;
    return record("EnqueueSyncInput", field("recordType", &R::record_type), field("recordId", &R::record_id),
                  field("operation", &R::operation), field("payload", &R::payload))
        .allow_short_arrays();
  }
};

// Serves both outcomes: a failure stores the error, a success stores the backend's id, and neither
// looks at the other's field. An absent value is written as NULL over what was there.
struct MarkSyncInput {
  std::string id;
  std::optional<std::string> backend_record_id;
  std::optional<std::string> error;

  static constexpr auto json() {
    using R = MarkSyncInput;
    return record("MarkSyncInput", field("id", &R::id), field("backendRecordId", &R::backend_record_id),
                  field("error", &R::error))
        .allow_short_arrays();
  }
};

// A row of the queue as the page sees it. read_item fills it by position, so the order of these
// fields must stay that of its list.
struct SyncQueueItem {
  std::string id;
  std::string record_type;
  std::optional<std::string> record_id;
  std::string operation;
  // Stored as text and parsed again on each read.
  Json payload;
  std::string status;
  // Goes up by one with each failure that is marked, from 0 to 1 on the first.
  std::int64_t attempts = 0;
  std::optional<std::string> last_error;
  std::string created_at;
  std::string updated_at;

  static constexpr auto json() {
    using R = SyncQueueItem;
    return record("SyncQueueItem", field("id", &R::id), field("recordType", &R::record_type),
                  field("recordId", &R::record_id), field("operation", &R::operation),
                  field("payload", &R::payload), field("status", &R::status), field("attempts", &R::attempts),
                  field("lastError", &R::last_error), field("createdAt", &R::created_at),
                  field("updatedAt", &R::updated_at));
  }
};

// The module is the key of the stored cursor. read_sync_cursor fills these fields by position as
// well, so reordering them would swap values of the same type unnoticed.
struct WriteSyncCursorInput {
  std::string module;
  std::optional<std::string> cursor;
  std::optional<std::string> updated_after;
  std::optional<std::string> last_server_time;
  std::optional<std::string> notes;

  static constexpr auto json() {
    using R = WriteSyncCursorInput;
    return record("WriteSyncCursorInput", field("module", &R::module), field("cursor", &R::cursor),
                  field("updatedAfter", &R::updated_after), field("lastServerTime", &R::last_server_time),
                  field("notes", &R::notes))
        .allow_short_arrays();
  }
};

// Adds the time of the last write, which the database sets and a caller cannot give. It must stay
// an aggregate for read_sync_cursor to build it with nested braces.
struct SyncCursor : WriteSyncCursorInput {
  std::optional<std::string> last_synced_at;

  // Hides the inherited json() and names the inherited fields again: a field added to the base
  // must be added here too, or the page will not get it.
  static constexpr auto json() {
    using R = SyncCursor;
    return record("SyncCursor", field("module", &R::module), field("cursor", &R::cursor),
                  field("updatedAfter", &R::updated_after), field("lastServerTime", &R::last_server_time),
                  field("lastSyncedAt", &R::last_synced_at), field("notes", &R::notes));
  }
};

// Returns the item as stored, with its new id.
SyncQueueItem enqueue_sync(const AppState& state, const EnqueueSyncInput& input);

// The oldest hundred items, of one status or of any.
std::vector<SyncQueueItem> list_sync_queue(const AppState& state, const std::optional<std::string>& status);

// An id that is not in the queue changes nothing.
void mark_sync_failed(const AppState& state, const MarkSyncInput& input);
void mark_sync_success(const AppState& state, const MarkSyncInput& input);

// None when no cursor was ever written for the module.
std::optional<SyncCursor> read_sync_cursor(const AppState& state, const std::string& module);

// Replaces the whole cursor: what is not given is cleared.
void write_sync_cursor(const AppState& state, const WriteSyncCursorInput& input);

}  // namespace pos::sync
