/*
 * Keeps the counter's id and settings in device_metadata, and works out its store from local
 * tables. The id is made on first use, together with its row in device_sync_state, which
 * current_store_id asks first.
 */
#include "db/device.h"

#include "base/uuid.h"

namespace pos::db {
namespace {

// Turns a database error, such as a missing table, into "no value", so that the caller can try its
// next source.
std::optional<std::string> try_read(Connection& db, std::string_view sql, const auto&... arguments) {
  try {
    return db.find_non_null<std::string>(sql, arguments...);
  } catch (const DatabaseError&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<std::string> read_device_setting(Connection& db, std::string_view key) {
  return db.find<std::string>("SELECT value FROM device_metadata WHERE key=?1", key);
}

void write_device_setting(Connection& db, std::string_view key, std::string_view value) {
  db.run("INSERT OR REPLACE INTO device_metadata(key,value) VALUES(?1,?2)", key, value);
}

void remove_device_setting(Connection& db, std::string_view key) {
  db.run("DELETE FROM device_metadata WHERE key=?1", key);
}

std::string ensure_device_id(Connection& db) {
  if (auto id = read_device_setting(db, "deviceId")) return *id;
  // A savepoint works both alone and inside a caller's transaction, and makes the two rows appear
  // together.
  auto step = db.savepoint();
  // On a conflict the id already there is kept, and the new uuid is dropped.
  db.run("INSERT INTO device_metadata(key,value) VALUES('deviceId',?1) ON CONFLICT(key) DO NOTHING",
         new_uuid());
  auto id = *read_device_setting(db, "deviceId");  // another connection may have been first
  db.run(
      "INSERT OR IGNORE INTO device_sync_state(device_id,last_pulled_version,last_acked_version) VALUES(?1,0,0)",
      id);
  step.commit();
  return id;
}

std::string device_id(const AppState& state) {
  auto db = open_db(state.db_path);
  return ensure_device_id(db);
}

std::optional<std::string> current_store_id(Connection& db, std::string_view device_id) {
  if (auto store = try_read(db, "SELECT store_id FROM device_sync_state WHERE device_id=?1", device_id)) {
    return store;
  }
  // Tried in order until one gives a store: the settings synced last, then stock, then products.
  for (const auto* sql :
       {"SELECT store_id FROM store_settings ORDER BY synced_at DESC LIMIT 1",
        "SELECT store_id FROM inventory WHERE store_id IS NOT NULL AND store_id<>'' LIMIT 1",
        "SELECT store_id FROM products WHERE store_id IS NOT NULL AND store_id<>'' LIMIT 1"}) {
    if (auto store = try_read(db, sql)) return store;
  }
  return std::nullopt;
}

}  // namespace pos::db
