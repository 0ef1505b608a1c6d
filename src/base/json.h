#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"

namespace pos {

// Text that is not JSON, or a value that is not the record that was expected.
class JsonError : public Error {
 public:
  using Error::Error;

  // The keys and indexes that lead from the value that was read to the one where reading stopped.
  std::vector<std::variant<std::string, std::size_t>> path;
  // How a reader of text words it instead, when that differs.
  std::string_view text_form;
};

// A JSON value. Its text is hashed, so it is exact: keys are kept in byte order, and 1 differs from 1.0.
// Reading never fails or inserts: `sale["totals"]["tax"].as_double()` is none when anything is missing.
class Json {
 public:
  using Array = std::vector<Json>;
  using Object = std::map<std::string, Json, std::less<>>;
  enum class RepeatedKeys { kKeepLast, kRefuse };

  Json();
  Json(std::nullptr_t) : Json() {}
  Json(std::nullopt_t) : Json() {}
  Json(double number);  // null when not finite
  Json(const char* text);
  Json(std::string_view text);
  Json(std::string text);
  Json(Array items);
  Json(Object members);

  template <std::integral T>
  requires(!std::same_as<T, char> && sizeof(T) <= 8) Json(T value) : Json() {
    if constexpr (std::same_as<T, bool>) {
      value_.emplace<bool>(value);
    } else if (value > 0 && static_cast<std::uint64_t>(value) > INT64_MAX) {
      value_.emplace<std::uint64_t>(value);
    } else {
      value_.emplace<std::int64_t>(value);
    }
  }

  template <class T>
  Json(const std::optional<T>& value) : Json(value ? Json(*value) : Json()) {}

  template <class T>
  requires(!std::same_as<T, Json>) Json(const std::vector<T>& items)
      : Json(Array(items.begin(), items.end())) {}

  Json(const Json&);
  Json(Json&&) noexcept;
  Json& operator=(Json other) noexcept;
  ~Json();

  static Json object(std::initializer_list<std::pair<std::string_view, Json>> members = {});
  static Json array(std::initializer_list<Json> items = {});

  // Reads one value of valid UTF-8, nested at most 128 deep and of at most `max_values` values, containers
  // included; throws JsonError.
  static Json parse(std::string_view text, RepeatedKeys repeated_keys = RepeatedKeys::kKeepLast,
                    std::size_t max_values = SIZE_MAX);
  static std::optional<Json> try_parse(std::string_view text);
  // What a text holds before the fault that keeps it from being JSON: the values read up to there, in the
  // containers open there, or null.
  static Json read_before_error(std::string_view text);

  // The refusal of a value that was parsed from `text`, ending with the line and column where reading
  // stopped.
  static JsonError locate(const JsonError& error, std::string_view text);

  // The compact text.
  std::string dump() const;
  void dump_to(std::string& out) const;

  bool is_null() const { return value_.index() == 0; }
  bool is_bool() const { return std::holds_alternative<bool>(value_); }
  bool is_integer() const;
  bool is_number() const { return is_integer() || std::holds_alternative<double>(value_); }
  bool is_string() const { return std::holds_alternative<std::string>(value_); }
  bool is_array() const { return std::holds_alternative<Array>(value_); }
  bool is_object() const { return std::holds_alternative<Object>(value_); }

  // None when the value is of another kind or does not fit. Any number is a double; 2.0 is no integer.
  std::optional<bool> as_bool() const;
  std::optional<std::int64_t> as_int() const;
  std::optional<std::uint64_t> as_uint() const;
  std::optional<double> as_double() const;
  std::optional<std::string> as_string() const;

  // The text, the items or the members; empty when the value is of another kind.
  const std::string& text() const;
  const Array& items() const;
  const Object& members() const;

  // Null when missing.
  const Json& operator[](std::string_view key) const;
  const Json& operator[](std::size_t index) const;

  // Tell a missing member from a null one.
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  const Json* find(std::string_view key) const;
  Json* find(std::string_view key);

  // Writing turns null into an object or an array; any other wrong kind is a JsonError.
  Json& set(std::string_view key, Json value);
  Json& mutable_member(std::string_view key);  // adds a null member when missing
  Array& mutable_items();
  void push_back(Json item);

  // Does nothing unless this is an object with that member.
  void erase(std::string_view key);

  bool operator==(const Json& other) const;

 private:
  // The unsigned alternative holds only what the signed one cannot.
  std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double, std::string, Array, Object> value_;
};

// The pieces of JSON text, for writers that keep their own member order.
void write_json_string(std::string& out, std::string_view text);
void write_json_double(std::string& out, double number);

}  // namespace pos
