#pragma once

#include <filesystem>
#include <memory>

#include "db/gate.h"
#include "db/statement.h"

namespace pos::db {

class Transaction;

// One open database, used by one thread at a time. Arguments are bound in order, as ?1, ?2 and so on;
// prepared statements are kept for reuse.
class Connection {
 public:
  // kExisting writes but never makes the file.
  enum class Access { kReadWrite, kExisting, kReadOnly };

  // Opens the file as it is, or ":memory:". The counter's own database is opened with `open_db`.
  explicit Connection(const std::filesystem::path& file, Access access = Access::kReadWrite,
                      std::optional<MaintenanceGuard> lease = std::nullopt);
  Connection(Connection&&) noexcept;
  Connection& operator=(Connection&&) noexcept;
  ~Connection();

  // Runs a script of statements without arguments.
  void execute(std::string_view script);

  // for (const auto& row : db.query("SELECT name FROM products WHERE store_id=?1", store)) row.text(0);
  Statement query(std::string_view sql, const auto&... arguments) {
    auto statement = prepare(sql, sizeof...(arguments));
    [[maybe_unused]] int index = 0;
    (statement.bind(++index, arguments), ...);
    return statement;
  }

  // For a caller that binds the arguments itself.
  Statement prepare(std::string_view sql, int argument_count);

  // Runs a statement to its end; returns how many rows it changed.
  std::int64_t run(std::string_view sql, const auto&... arguments) {
    return finish(query(sql, arguments...));
  }

  bool has_row(std::string_view sql, const auto&... arguments) { return query(sql, arguments...).next(); }

  // The first row; fails with "Query returned no rows". Keep it briefly: it holds a read snapshot.
  Statement row(std::string_view sql, const auto&... arguments) {
    auto statement = query(sql, arguments...);
    statement.require_row();
    return statement;
  }

  // The first column of the first row, as Row::get reads it; fails with "Query returned no rows".
  template <class T>
  T value(std::string_view sql, const auto&... arguments) {
    return row(sql, arguments...).template get<T>(0);
  }

  // The same, but none when there is no row.
  template <class T>
  std::optional<T> find(std::string_view sql, const auto&... arguments) {
    auto statement = query(sql, arguments...);
    return statement.next() ? std::optional<T>(statement.template get<T>(0)) : std::nullopt;
  }

  // The same, but none also for NULL.
  template <class T>
  std::optional<T> find_non_null(std::string_view sql, const auto&... arguments) {
    return find<std::optional<T>>(sql, arguments...).value_or(std::nullopt);
  }

  // The first column of every row.
  template <class T>
  std::vector<T> values(std::string_view sql, const auto&... arguments) {
    std::vector<T> result;
    for (const auto& row : query(sql, arguments...)) result.push_back(row.template get<T>(0));
    return result;
  }

  // For a transaction that only reads, or whose first statement writes.
  [[nodiscard]] Transaction begin();
  // For one that reads and then writes: begun any other way, it fails at once beside another writer.
  [[nodiscard]] Transaction begin_immediate();
  // Nests inside a transaction, or is one.
  [[nodiscard]] Transaction savepoint();

  bool in_transaction() const;
  std::int64_t last_insert_rowid() const;

 private:
  struct Open;

  std::int64_t finish(Statement statement);

  std::unique_ptr<Open> open_;
};

// Rolls back unless it is committed.
class Transaction {
 public:
  Transaction(const Transaction&) = delete;
  ~Transaction();

  void commit();

 private:
  friend class Connection;
  Transaction(Connection& db, const char* begin, const char* commit, const char* rollback);

  Connection& db_;
  const char* commit_;
  const char* rollback_;
  bool committed_ = false;
};

// A connection that holds a lease on the maintenance gate until it is closed.
using GatedConnection = Connection;

// The usual way to the counter's database. Fails at once while the gate is held exclusively, and when the
// file is missing or its folder is no longer the one this program took at its start.
GatedConnection open_db(const std::filesystem::path& file);

// The same, but makes the file when it is missing: only for the start.
GatedConnection create_db(const std::filesystem::path& file);

// Write-ahead log, foreign keys and a five-second wait for locks, but no lease. Fails as `open_db` does.
Connection open_connection(const std::filesystem::path& file);

}  // namespace pos::db
