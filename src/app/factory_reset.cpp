/*
 * Empties the counter's database behind a verified backup, then clears the host's browsing data.
 * Unsent rows are looked for first, then the LAN and mesh services stop and an exclusive hold on
 * the database is taken. Under that hold the check runs again, the backup is written and verified,
 * and only then do rows go. The backup steps come before the deletion, so their errors can say
 * that nothing was deleted.
 */
#include "app/factory_reset.h"

#include <fmt/core.h>

#include "auth/token_store.h"
#include "base/text.h"
#include "base/time.h"
#include "base/uuid.h"
#include "db/connection.h"
#include "lan/service.h"
#include "mesh/engine.h"
#include "platform/files.h"

namespace pos::app {
namespace {

namespace fs = std::filesystem;

struct UnsentRows {
  const char* table;
  const char* condition;
};

// Each condition is pasted as it stands after WHERE, so it must be valid SQL for its table. "TRUE"
// makes any row at all count as unsent, while a coordinator_outbox row with acknowledged=1 does
// not count.
constexpr UnsentRows kUnsentData[] = {
    {"runtime_state", "key='credit-refund-pending'"},
    {"sales", "sync_state IN ('PENDING_UPLOAD','LOCAL_ONLY','CONFLICT')"},
    {"sync_outbox", "status IN ('QUEUED','FAILED','PENDING_SYNC')"},
    {"sync_mutations", "sync_status IN ('PENDING','SYNCING','FAILED','CONFLICT')"},
    {"mesh_attempt", "TRUE"},
    {"coordinator_outbox", "acknowledged=0"},
    {"coordinator_requests", "state='AUTHORIZED'"},
    {"mesh_offline_sales", "imported=0"},
    {"pos_activation_receipts", "server_id IS NULL"},
    {"pharmacy_management_pending", "TRUE"},
};

bool has_pending_local_data(db::Connection& db) {
  return std::ranges::any_of(kUnsentData, [&](const UnsentRows& rows) {
    // The table's existence is tested first because selecting from a missing table is an SQL
    // error, and && then skips the second query.
    return db.has_row("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?1", rows.table) &&
           db.has_row(fmt::format("SELECT 1 FROM {} WHERE {}", rows.table, rows.condition));
  });
}

void check_nothing_is_lost(db::Connection db, std::optional<bool> discard_pending) {
  // An empty optional and false both count as no consent; only an explicit true skips the search.
  require(
      discard_pending == true || !has_pending_local_data(db),
      "Confirm deletion of pending offline sales and sync conflicts before Factory Reset. No data was deleted.");
}

fs::path write_backup(db::Connection& db, const fs::path& database_file) {
  require(database_file.has_parent_path(), "Local backup folder is unavailable");
  const auto backups = database_file.parent_path() / "factory-reset-backups";
  // VACUUM INTO refuses a target file that already has content, so the UUID keeps two resets in
  // the same second apart.
  const auto folder = backups / (format_time(now(), "%Y%m%d-%H%M%S") + "-" + new_uuid());
  const auto file = folder / "brimvale-pos.sqlite3";
  try {
    platform::create_private_folder(folder);
    // The copy is read through the connection, so it includes commits that are still in the
    // write-ahead log. This statement cannot run inside a transaction.
    db.run("VACUUM main INTO ?1", file.string());
    // SQLite leaves this copy in the system's cache, where a power cut would take it.
    for (const auto& path : {file, folder, backups, backups.parent_path()}) platform::flush_to_disk(path);
  } catch (const Error& error) {
    throw Error(fmt::format("Backup failed; nothing deleted: {}", error.what()));
  }
  return file;
}

void verify_backup(const fs::path& file) {
  std::string verdict;
  try {
    verdict =
        db::Connection(file, db::Connection::Access::kReadOnly).value<std::string>("PRAGMA integrity_check");
  } catch (const Error& error) {
    throw Error(fmt::format("Backup verification failed; nothing deleted: {}", error.what()));
  }
  // A sound database yields the single row "ok"; otherwise the first row describes a problem, and
  // the reset stops here.
  require(verdict == "ok", "Backup verification failed. No data was deleted.");
}

// Doubles each inner quote and wraps the result: odd"name becomes "odd""name".
std::string quote_sql_identifier(const std::string& name) {
  return '"' + replace_all(name, "\"", "\"\"") + '"';
}

// The triggers that keep the audit tables append-only are set aside while their rows go.
void empty_every_table(db::Connection& db) {
  // SQLite ignores a change of foreign_keys inside a transaction, so this must precede
  // begin_immediate. With enforcement off the tables can be emptied in any order, and
  // secure_delete overwrites the deleted content with zeros.
  db.execute("PRAGMA foreign_keys=OFF; PRAGMA secure_delete=ON");
  auto transaction = db.begin_immediate();
  const auto tables = db.values<std::string>(
      "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' AND name!='schema_migrations'");
  const auto triggers = db.values<std::string>("SELECT name FROM sqlite_master WHERE type='trigger'");
  // The definitions must be read before the drops, which remove them from sqlite_master. Drops,
  // deletes and re-creation share one transaction, so no commit leaves the audit tables without
  // their triggers.
  const auto definitions = db.values<std::string>("SELECT sql FROM sqlite_master WHERE type='trigger'");
  for (const auto& name : triggers) db.execute("DROP TRIGGER " + quote_sql_identifier(name));
  for (const auto& name : tables) db.execute("DELETE FROM " + quote_sql_identifier(name));
  for (const auto& definition : definitions) db.execute(definition);
  transaction.commit();
}

void reset_database(const AppState& state, std::optional<bool> discard_pending) {
  const auto hold = required(
      db::ExclusiveHold::try_take(),
      "A login or database operation is still running. Wait for it to finish, then retry Factory Reset.");
  // A worker may have stored a sale between the first check and the hold, so the question is asked
  // again now that the hold is taken.
  check_nothing_is_lost(db::open_connection(state.db_path), discard_pending);
  auto db = db::open_connection(state.db_path);
  verify_backup(write_backup(db, state.db_path));
  empty_every_table(db);
  auth::cache_tokens(state, {});
  db.execute("PRAGMA wal_checkpoint(TRUNCATE)");  // the log must keep no copy of what was deleted
}

void stop_counter_services() {
  lan::stop_lan_service();
  mesh::stop_mesh_engine();
}

// After a failure the shop's other counters need their coordinator back. The mesh restarts by itself.
void reset_with_services_stopped(const AppState& state, std::optional<bool> discard_pending) {
  stop_counter_services();
  try {
    reset_database(state, discard_pending);
  } catch (const Error&) {
    try {
      lan::start_lan_host(state);
    } catch (const Error&) {
      // The reset's own failure is the one to report; a status query tries again.
    }
    // The inner handler has finished by now, so this rethrows the reset's failure and not one from
    // the LAN host.
    throw;
  }
  stop_counter_services();  // a worker may have started one again before the gate closed
}

}  // namespace

void factory_reset(const AppState& state, std::optional<bool> discard_pending) {
  // Checking before the services stop lets a reset without consent be refused while the other
  // counters keep their coordinator.
  check_nothing_is_lost(db::open_db(state.db_path), discard_pending);
  reset_with_services_stopped(state, discard_pending);
  try {
    state.host.clear_browsing_data();
  } catch (const Error& error) {
    throw Error(fmt::format(
        "Database cleared, but browser data could not be cleared: {}. Retry Factory Reset.", error.what()));
  }
}

}  // namespace pos::app
