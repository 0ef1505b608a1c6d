/*
 * Brings a database file to the current layout. It runs the table scripts, adds the columns that
 * an older file lacks, and then builds the indexes. All of this is one transaction, so a failure
 * on the way leaves no half-changed schema.
 */
#include "db/schema.h"

#include <fmt/core.h>

#include "db/connection.h"

namespace pos::db {

namespace sql {
// Without extern, a const at namespace scope would be private to this source file.
extern const std::string_view activity_tables, device_tables, store_tables, sales_tables, journal_tables,
    mesh_tables, indexes;
}

namespace {

using Names = std::initializer_list<std::string_view>;

// Each definition is a column's name, a blank, and its declared type.
void ensure_columns(Connection& db, Names tables, Names definitions) {
  for (const auto table : tables) {
    for (const auto definition : definitions) {
      // For "server_id TEXT" this is "server_id".
      const auto column = definition.substr(0, definition.find(' '));
      // SQLite has no ADD COLUMN IF NOT EXISTS, and adding a column twice is an error.
      if (!db.has_row("SELECT 1 FROM pragma_table_info(?1) WHERE name=?2", table, column)) {
        // Names cannot be bound as arguments in ALTER TABLE, so they are pasted into the text.
        // Pass only constants here.
        db.execute(fmt::format("ALTER TABLE {} ADD COLUMN {}", table, definition));
      }
    }
  }
}

// The columns that files of earlier releases lack.
void add_later_columns(Connection& db) {
  // SQLite adds a NOT NULL column only with a default that is not NULL; the rows already there
  // take that default.
  constexpr auto kVersion = "server_version INTEGER NOT NULL DEFAULT 0";
  constexpr auto kSynced = "sync_status TEXT NOT NULL DEFAULT 'SYNCED'";
  constexpr auto kPending = "sync_status TEXT NOT NULL DEFAULT 'PENDING'";
  constexpr auto kDeleted = "deleted INTEGER NOT NULL DEFAULT 0";

  ensure_columns(db, {"sync_queue"}, {"backend_record_id TEXT"});
  ensure_columns(db, {"sync_mutations"}, {"conflict_json TEXT", "server_id TEXT", "server_version INTEGER"});
  ensure_columns(
      db, {"auth_session"},
      {"merchant_type TEXT", "merchant_slug TEXT", "install_locked_at TEXT", "remembered_password BLOB"});
  ensure_columns(db, {"products"}, {"details_json TEXT"});
  ensure_columns(
      db, {"device_sync_state"},
      {"store_id TEXT", "pending_ack_version INTEGER", "pending_ack_store_id TEXT", "last_sync_error TEXT"});
  ensure_columns(db, {"store_settings"}, {kVersion});
  ensure_columns(db, {"products", "categories", "inventory", "customers"},
                 {"server_id TEXT", "local_id TEXT", kVersion, kSynced, kDeleted});
  ensure_columns(
      db, {"sales", "returns_refunds"},
      {"device_id TEXT", "server_id TEXT", "local_id TEXT", kVersion, "base_version INTEGER", kPending});
  ensure_columns(db, {"register_sessions"}, {"device_id TEXT", "server_id TEXT", kVersion, kPending});
  ensure_columns(db, {"registers"},
                 {"store_id TEXT", "status TEXT NOT NULL DEFAULT 'AVAILABLE'", "device_id TEXT",
                  "current_session_id TEXT", kVersion, kSynced, "updated_at TEXT", kDeleted});
}

}  // namespace

void init_schema(const std::filesystem::path& file) {
  auto db = create_db(file);
  // The column checks read before the changes write, so the write lock is taken at the start. A
  // second program starting at the same time waits for it.
  auto transaction = db.begin_immediate();
  // These scripts run on every call, so they must accept tables that exist already and must not
  // begin or commit a transaction themselves.
  for (const auto tables : {sql::activity_tables, sql::device_tables, sql::store_tables, sql::sales_tables,
                            sql::journal_tables, sql::mesh_tables}) {
    db.execute(tables);
  }
  add_later_columns(db);
  // Comes after the columns, because an index on a column that an older file still lacks would
  // fail.
  db.execute(sql::indexes);
  // A later start finds version 1 and leaves it as it is.
  db.run("INSERT OR IGNORE INTO schema_migrations(version) VALUES (1)");
  transaction.commit();
}

}  // namespace pos::db
