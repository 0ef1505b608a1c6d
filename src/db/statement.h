#pragma once

#include <filesystem>

#include "base/json.h"

struct sqlite3;
struct sqlite3_stmt;

namespace pos::db {

// A failure of the database, with its own text. `code` is SQLite's primary result code, or 0 for one of ours.
class DatabaseError : public Error {
 public:
  explicit DatabaseError(std::string_view text, int code = 0) : Error(text), code_(code) {}

  bool is_constraint_violation() const;
  // Whether the disk, the memory or another connection caused it, and not the statement or its data.
  bool is_environmental() const;
  // Whether the file itself is damaged or no database at all.
  bool is_damage() const;
  // A value read back is not of the type that was stored there.
  bool is_unexpected_type() const;

 private:
  int code_;
};

// Throws the connection's last error unless `result` is SQLITE_OK. Where the disk refused, the error
// names the system's reason too. `file` is for a connection that failed to open its database.
void check_result(sqlite3* connection, int result, const std::filesystem::path& file = {});

struct Blob {
  std::string bytes;
};

// The current row of a statement. Reads are strict: NULL, or another type than the one asked for, is an
// error.
class Row {
 public:
  explicit Row(sqlite3_stmt* statement) : statement_(statement) {}

  std::string text(int column) const;
  std::int64_t integer(int column) const;
  double real(int column) const;  // also takes an integer
  bool boolean(int column) const { return integer(column) != 0; }
  std::string blob(int column) const;
  Json parsed_json(int column) const { return Json::parse(text(column)); }

  bool is_null(int column) const;
  bool is_text(int column) const;
  std::optional<std::string> optional_text(int column) const {
    return get<std::optional<std::string>>(column);
  }
  std::optional<std::int64_t> optional_integer(int column) const {
    return get<std::optional<std::int64_t>>(column);
  }
  std::optional<double> optional_real(int column) const { return get<std::optional<double>>(column); }

  // NULL, a number or a text, as whatever it is.
  Json any(int column) const;
  // The whole row, keyed by its column names.
  Json to_object() const;

  // T is std::string, std::int64_t, double, bool, Blob, Json (parsed from text), or an optional of one.
  template <class T>
  T get(int column) const {
    if constexpr (std::same_as<T, std::string>) {
      return text(column);
    } else if constexpr (std::same_as<T, std::int64_t>) {
      return integer(column);
    } else if constexpr (std::same_as<T, double>) {
      return real(column);
    } else if constexpr (std::same_as<T, bool>) {
      return boolean(column);
    } else if constexpr (std::same_as<T, Blob>) {
      return {blob(column)};
    } else if constexpr (std::same_as<T, Json>) {
      return parsed_json(column);
    } else {
      return is_null(column) ? T() : T(get<typename T::value_type>(column));
    }
  }

 protected:
  sqlite3_stmt* statement_;

 private:
  void require_type(int column, int type) const;
};

// A running statement, which must not outlive its connection. Either loop over its rows, or call next() and
// read the statement itself as the row.
class Statement : public Row {
 public:
  // `in_use` marks a statement that its connection keeps for reuse; without it the statement is ours.
  Statement(sqlite3_stmt* statement, bool* in_use) : Row(statement), in_use_(in_use) {}
  Statement(Statement&& other) noexcept
      : Row(std::exchange(other.statement_, nullptr)), in_use_(other.in_use_) {}
  ~Statement();

  // Moves to the next row; false when there is none.
  bool next();
  // Moves to the next row, or fails with "Query returned no rows".
  void require_row();

  struct Iterator {
    Statement* statement;
    bool has_row;

    const Row& operator*() const { return *statement; }
    void operator++() { has_row = statement->next(); }
    bool operator!=(std::default_sentinel_t) const { return has_row; }
  };
  Iterator begin() { return {this, next()}; }
  std::default_sentinel_t end() const { return {}; }

  void bind(int index, std::string_view text);
  void bind(int index, const Blob& blob);
  void bind(int index, double number);
  void bind(int index, std::nullopt_t);
  void bind(int index, std::nullptr_t) { bind(index, std::nullopt); }
  void bind(int index, std::integral auto number) { bind_integer(index, static_cast<std::int64_t>(number)); }
  template <class T>
  void bind(int index, const std::optional<T>& value) {
    value ? bind(index, *value) : bind(index, std::nullopt);
  }

 private:
  void bind_integer(int index, std::int64_t number);

  bool* in_use_;
};

}  // namespace pos::db
