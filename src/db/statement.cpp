/*
 * Binds arguments, steps through results and reads columns without SQLite's silent conversions.
 * Failed SQLite calls go through check_result, which throws a DatabaseError with SQLite's text
 * and, for disk trouble, the system's reason. The error's code then lets callers tell a
 * constraint, a damaged file or a wrong type apart. A Statement ends by finalizing its
 * sqlite3_stmt, or by resetting a kept one for its next use.
 */
#include "db/statement.h"

#include <fmt/core.h>
#include <sqlite3.h>

#include "platform/files.h"

namespace pos::db {
namespace {

std::string column_bytes(sqlite3_stmt* statement, int column) {
  const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
  // The length comes from SQLite, so zero bytes inside the value survive. An empty blob gives a
  // null pointer, which becomes an empty string.
  return bytes ? std::string(bytes, sqlite3_column_bytes(statement, column)) : std::string();
}

// SQLite's own text says that a file could not be opened or written, not why. The disk shows why better than
// SQLite's last system error, which after a failed open is often that of its read-only retry.
std::optional<std::string> system_reason(sqlite3* connection, int code, std::filesystem::path file) {
  // Only these codes can have their cause on the disk.
  if (code != SQLITE_CANTOPEN && code != SQLITE_IOERR && code != SQLITE_READONLY && code != SQLITE_FULL) {
    return std::nullopt;
  }
  // Only the opening call knows the path; later failures ask the connection for it. A database in
  // memory has no file name, so the folder check is skipped.
  if (file.empty()) {
    const char* name = sqlite3_db_filename(connection, "main");
    if (name != nullptr) file = name;
  }
  if (file.has_parent_path()) {
    if (auto reason = platform::why_folder_refuses_writes(file.parent_path())) return reason;
  }
  // SQLite may report a full disk without a system error, so the matching text is given directly.
  if (code == SQLITE_FULL) return std::generic_category().message(ENOSPC);
  const int error = sqlite3_system_errno(connection);  // kept from the last open or I/O failure
  if (code == SQLITE_READONLY || error == 0) return std::nullopt;
  return std::generic_category().message(error);
}

}  // namespace

bool DatabaseError::is_constraint_violation() const {
  return code_ == SQLITE_CONSTRAINT;
}

bool DatabaseError::is_environmental() const {
  // What remains, such as a busy, full or damaged database, lies outside the statement and its
  // data. A damaged file therefore counts both here and in is_damage.
  return code_ != 0 && code_ != SQLITE_CONSTRAINT && code_ != SQLITE_ERROR && code_ != SQLITE_MISMATCH &&
         code_ != SQLITE_TOOBIG && code_ != SQLITE_RANGE;
}

bool DatabaseError::is_damage() const {
  return code_ == SQLITE_CORRUPT || code_ == SQLITE_NOTADB;
}

bool DatabaseError::is_unexpected_type() const {
  return code_ == SQLITE_MISMATCH;
}

void check_result(sqlite3* connection, int result, const std::filesystem::path& file) {
  if (result == SQLITE_OK) return;
  std::string text = sqlite3_errmsg(connection);
  if (const auto reason = system_reason(connection, result & 0xff, file)) text += ": " + *reason;
  // The mask keeps the primary code, which the tests above compare with: SQLITE_CONSTRAINT_UNIQUE,
  // 2067, becomes 2067 & 255 = 19, SQLITE_CONSTRAINT.
  throw DatabaseError(text, result & 0xff);
}

void Row::require_type(int column, int type) const {
  const int actual = sqlite3_column_type(statement_, column);
  if (actual == type) return;
  // Indexed by SQLite's type codes, which run from 1 for an integer to 5 for NULL; the blank fills
  // index 0. A NULL read as text thus reports "Null".
  static constexpr const char* kTypeNames[] = {"", "Integer", "Real", "Text", "Blob", "Null"};
  const char* name = sqlite3_column_name(statement_, column);
  throw DatabaseError(fmt::format("Invalid column type {} at index: {}, name: {}", kTypeNames[actual], column,
                                  name ? name : ""),
                      SQLITE_MISMATCH);
}

std::string Row::text(int column) const {
  require_type(column, SQLITE_TEXT);
  return column_bytes(statement_, column);
}

std::string Row::blob(int column) const {
  require_type(column, SQLITE_BLOB);
  return column_bytes(statement_, column);
}

std::int64_t Row::integer(int column) const {
  require_type(column, SQLITE_INTEGER);
  return sqlite3_column_int64(statement_, column);
}

double Row::real(int column) const {
  // An integer is accepted too, so a whole number such as 3 reads as 3.0; other types are refused.
  if (sqlite3_column_type(statement_, column) != SQLITE_INTEGER) require_type(column, SQLITE_FLOAT);
  return sqlite3_column_double(statement_, column);
}

bool Row::is_null(int column) const {
  return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

bool Row::is_text(int column) const {
  return sqlite3_column_type(statement_, column) == SQLITE_TEXT;
}

Json Row::any(int column) const {
  switch (sqlite3_column_type(statement_, column)) {
    case SQLITE_NULL: return nullptr;
    case SQLITE_INTEGER: return integer(column);
    case SQLITE_FLOAT: return real(column);
    // A blob lands here as well, and text() refuses it with a type error.
    default: return text(column);
  }
}

Json Row::to_object() const {
  auto object = Json::object();
  for (int column = 0; column < sqlite3_column_count(statement_); ++column) {
    object.set(sqlite3_column_name(statement_, column), any(column));
  }
  return object;
}

Statement::~Statement() {
  if (statement_ == nullptr) return;
  if (in_use_ == nullptr) {
    sqlite3_finalize(statement_);
    return;
  }
  // The reset ends the read snapshot and readies the statement for another run. It keeps the bound
  // values, so these are cleared separately. The flag is lowered last, when the statement is ready
  // to be handed out.
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
  *in_use_ = false;
}

bool Statement::next() {
  const int result = sqlite3_step(statement_);
  // ROW and DONE are not SQLITE_OK, so check_result would take them for failures.
  if (result != SQLITE_ROW && result != SQLITE_DONE) check_result(sqlite3_db_handle(statement_), result);
  return result == SQLITE_ROW;
}

void Statement::require_row() {
  if (!next()) throw DatabaseError("Query returned no rows");
}

void Statement::bind(int index, std::string_view text) {
  const char* bytes = text.empty() ? "" : text.data();  // a null pointer would bind NULL
  // TRANSIENT makes SQLite copy the bytes, since an argument may be a temporary that is gone
  // before the first step.
  check_result(sqlite3_db_handle(statement_),
               sqlite3_bind_text64(statement_, index, bytes, text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

void Statement::bind(int index, const Blob& blob) {
  check_result(sqlite3_db_handle(statement_), sqlite3_bind_blob64(statement_, index, blob.bytes.data(),
                                                                  blob.bytes.size(), SQLITE_TRANSIENT));
}

void Statement::bind(int index, double number) {
  check_result(sqlite3_db_handle(statement_), sqlite3_bind_double(statement_, index, number));
}

void Statement::bind(int index, std::nullopt_t) {
  check_result(sqlite3_db_handle(statement_), sqlite3_bind_null(statement_, index));
}

void Statement::bind_integer(int index, std::int64_t number) {
  check_result(sqlite3_db_handle(statement_), sqlite3_bind_int64(statement_, index, number));
}

}  // namespace pos::db
