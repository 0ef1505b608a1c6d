/*
 * Opens SQLite files, keeps prepared statements for reuse and wraps transactions. A query goes
 * through prepare, whose Statement either borrows a kept sqlite3_stmt, marked by its in_use flag,
 * or owns one that it finalizes itself. The counter's own file is opened only after a check that
 * its folder is still taken. open_db and create_db also move a maintenance lease into the
 * connection, so the gate stays leased as long as the connection is open.
 */
#include "db/connection.h"

#include <fmt/core.h>
#include <sqlite3.h>

#include "platform/folder_lock.h"

namespace pos::db {
namespace {

constexpr int kBusyTimeoutMs = 5000;
constexpr std::size_t kMaxKeptStatements = 128;

Connection with_counter_settings(Connection db) {
  // The journal mode stays in the file, but foreign_keys and synchronous belong to the connection
  // and must be set at each open.
  db.execute("PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON; PRAGMA synchronous=FULL");
  return db;
}

GatedConnection open_gated(const std::filesystem::path& file, Connection::Access access) {
  platform::require_folder_still_taken(file.parent_path());
  // The lease comes before the open, so this path does not touch the file while the gate is held
  // exclusively. If a later step throws, unwinding gives the lease back.
  auto lease = MaintenanceGuard::try_take();
  if (!lease) throw DatabaseError("Query is not read-only", SQLITE_BUSY);
  auto db = with_counter_settings(Connection(file, access, std::move(lease)));
  platform::keep_file_of_taken_folder(file);
  return db;
}

}  // namespace

struct Connection::Open {
  struct KeptStatement {
    sqlite3_stmt* statement;
    bool in_use;
  };

  std::optional<MaintenanceGuard> lease;  // released after the connection has closed
  sqlite3* handle = nullptr;
  std::map<std::string, KeptStatement, std::less<>> statements;

  // This body runs before the members are destroyed, so the lease is still held while the
  // statements are finalized and the handle is closed.
  ~Open() {
    for (const auto& [sql, kept] : statements) sqlite3_finalize(kept.statement);
    sqlite3_close_v2(handle);
  }
};

Connection::Connection(const std::filesystem::path& file, Access access,
                       std::optional<MaintenanceGuard> lease)
    : open_(new Open{std::move(lease)}) {
  const int mode = access == Access::kReadOnly   ? SQLITE_OPEN_READONLY
                   : access == Access::kExisting ? SQLITE_OPEN_READWRITE
                                                 : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  // NOMUTEX leaves out SQLite's own lock on the connection, hence the rule of one thread at a
  // time.
  const int result =
      sqlite3_open_v2(file.c_str(), &open_->handle, mode | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
  // A failed open normally still yields a handle, which carries the error text. open_ is already
  // built, so its destructor closes that handle when this throws.
  check_result(open_->handle, result, file);
  sqlite3_busy_timeout(open_->handle, kBusyTimeoutMs);
}

// Defaulted here and not in the header, because unique_ptr needs the complete type Open to destroy
// it.
Connection::Connection(Connection&&) noexcept = default;
Connection& Connection::operator=(Connection&&) noexcept = default;
Connection::~Connection() = default;

void Connection::execute(std::string_view script) {
  check_result(open_->handle,
               sqlite3_exec(open_->handle, std::string(script).c_str(), nullptr, nullptr, nullptr));
}

Statement Connection::prepare(std::string_view sql, int argument_count) {
  const auto kept = open_->statements.find(sql);
  // A kept statement that is still being read cannot be restarted without losing its place, so the
  // same SQL inside its own loop gets a fresh one.
  const bool reusable = kept != open_->statements.end() && !kept->second.in_use;
  sqlite3_stmt* prepared = reusable ? kept->second.statement : nullptr;
  bool* in_use = reusable ? &kept->second.in_use : nullptr;
  if (!reusable) {
    check_result(open_->handle, sqlite3_prepare_v2(open_->handle, sql.data(), static_cast<int>(sql.size()),
                                                   &prepared, nullptr));
    // Nothing is evicted: once 128 texts are kept, a new one is prepared for each use and
    // finalized after it. The flag's address stays valid because map nodes do not move.
    if (kept == open_->statements.end() && open_->statements.size() < kMaxKeptStatements) {
      in_use = &open_->statements.emplace(sql, Open::KeptStatement{prepared}).first->second.in_use;
    }
  }
  if (in_use) *in_use = true;

  // Built before the count is checked, so that the throw below still releases the statement.
  Statement statement(prepared, in_use);
  if (const int needed = sqlite3_bind_parameter_count(prepared); needed != argument_count) {
    throw DatabaseError(
        fmt::format("Wrong number of parameters passed to query. Got {}, needed {}", argument_count, needed));
  }
  return statement;
}

std::int64_t Connection::finish(Statement statement) {
  while (statement.next()) {
  }
  // SQLite keeps the count of the last INSERT, UPDATE or DELETE, so after a SELECT this is an
  // older statement's number.
  return sqlite3_changes64(open_->handle);
}

Transaction Connection::begin() {
  return {*this, "BEGIN DEFERRED", "COMMIT", "ROLLBACK"};
}

Transaction Connection::begin_immediate() {
  return {*this, "BEGIN IMMEDIATE", "COMMIT", "ROLLBACK"};
}

Transaction Connection::savepoint() {
  // ROLLBACK TO undoes the work but leaves the savepoint open, so RELEASE has to follow. Nested
  // savepoints may share the name, since SQLite picks the innermost.
  return {*this, "SAVEPOINT step", "RELEASE step", "ROLLBACK TO step; RELEASE step"};
}

bool Connection::in_transaction() const {
  return sqlite3_get_autocommit(open_->handle) == 0;
}

std::int64_t Connection::last_insert_rowid() const {
  return sqlite3_last_insert_rowid(open_->handle);
}

Transaction::Transaction(Connection& db, const char* begin, const char* commit, const char* rollback)
    : db_(db), commit_(commit), rollback_(rollback) {
  db_.run(begin);
}

void Transaction::commit() {
  db_.run(commit_);
  // Set only once COMMIT has succeeded; after a failed one the destructor still rolls back.
  committed_ = true;
}

Transaction::~Transaction() {
  if (committed_) return;
  try {
    db_.execute(rollback_);
  } catch (const DatabaseError&) {
    // After a full disk or an I/O error SQLite has rolled back by itself.
  }
}

GatedConnection open_db(const std::filesystem::path& file) {
  return open_gated(file, Connection::Access::kExisting);
}

GatedConnection create_db(const std::filesystem::path& file) {
  return open_gated(file, Connection::Access::kReadWrite);
}

Connection open_connection(const std::filesystem::path& file) {
  platform::require_folder_still_taken(file.parent_path());
  auto db = with_counter_settings(Connection(file, Connection::Access::kExisting));
  platform::keep_file_of_taken_folder(file);
  return db;
}

}  // namespace pos::db
