#include "base/json.h"

#include <cmath>

namespace pos {
namespace {

template <class T>
const T& or_empty(const T* value) {
  static const T* const empty = new T();  // never destroyed: workers outlive main()
  return value ? *value : *empty;
}

template <class T>
std::optional<T> or_none(const T* value) {
  return value ? std::optional<T>(*value) : std::nullopt;
}

}  // namespace

Json::Json() = default;
Json::Json(const char* text) : value_(std::string(text)) {}
Json::Json(std::string_view text) : value_(std::string(text)) {}
Json::Json(std::string text) : value_(std::move(text)) {}
Json::Json(Array items) : value_(std::move(items)) {}
Json::Json(Object members) : value_(std::move(members)) {}
Json::Json(const Json&) = default;
Json::Json(Json&&) noexcept = default;
Json::~Json() = default;

Json::Json(double number) {
  if (std::isfinite(number)) value_ = number;
}

// By value, so that a value can be replaced by one of its own members.
Json& Json::operator=(Json other) noexcept {
  value_ = std::move(other.value_);
  return *this;
}

Json Json::object(std::initializer_list<std::pair<std::string_view, Json>> members) {
  Json result = Object();
  for (const auto& [key, value] : members) result.set(key, value);
  return result;
}

Json Json::array(std::initializer_list<Json> items) {
  return Array(items);
}

bool Json::is_integer() const {
  return std::holds_alternative<std::int64_t>(value_) || std::holds_alternative<std::uint64_t>(value_);
}

std::optional<bool> Json::as_bool() const {
  return or_none(std::get_if<bool>(&value_));
}

std::optional<std::int64_t> Json::as_int() const {
  return or_none(std::get_if<std::int64_t>(&value_));
}

std::optional<std::uint64_t> Json::as_uint() const {
  if (const auto number = as_int(); number && *number >= 0) return *number;
  return or_none(std::get_if<std::uint64_t>(&value_));
}

std::optional<double> Json::as_double() const {
  if (const auto number = as_int()) return static_cast<double>(*number);
  if (const auto number = as_uint()) return static_cast<double>(*number);
  return or_none(std::get_if<double>(&value_));
}

std::optional<std::string> Json::as_string() const {
  return or_none(std::get_if<std::string>(&value_));
}

const std::string& Json::text() const {
  return or_empty(std::get_if<std::string>(&value_));
}

const Json::Array& Json::items() const {
  return or_empty(std::get_if<Array>(&value_));
}

const Json::Object& Json::members() const {
  return or_empty(std::get_if<Object>(&value_));
}

const Json& Json::operator[](std::string_view key) const {
  return or_empty(find(key));
}

const Json& Json::operator[](std::size_t index) const {
  return or_empty(index < items().size() ? &items()[index] : nullptr);
}

const Json* Json::find(std::string_view key) const {
  const auto member = members().find(key);
  return member == members().end() ? nullptr : &member->second;
}

Json* Json::find(std::string_view key) {
  return const_cast<Json*>(std::as_const(*this).find(key));
}

Json& Json::set(std::string_view key, Json value) {
  mutable_member(key) = std::move(value);
  return *this;
}

Json& Json::mutable_member(std::string_view key) {
  if (is_null()) value_ = Object();
  if (!is_object()) throw JsonError("invalid type: expected a JSON object");
  return std::get<Object>(value_)[std::string(key)];
}

Json::Array& Json::mutable_items() {
  if (is_null()) value_ = Array();
  if (!is_array()) throw JsonError("invalid type: expected a JSON array");
  return std::get<Array>(value_);
}

void Json::push_back(Json item) {
  mutable_items().push_back(std::move(item));
}

void Json::erase(std::string_view key) {
  if (auto* members = std::get_if<Object>(&value_)) members->erase(std::string(key));
}

bool Json::operator==(const Json& other) const {
  return value_ == other.value_;
}

}  // namespace pos
