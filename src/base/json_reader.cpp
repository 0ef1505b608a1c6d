#include <fmt/core.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/json.h"

namespace pos {
namespace {

constexpr std::size_t kMaxDepth = 128;

// Builds a Json from the parser's events.
class ValueBuilder {
 public:
  ValueBuilder(std::string_view text, Json::RepeatedKeys repeated_keys)
      : text_(text), repeated_keys_(repeated_keys) {}

  Json take() { return std::move(root_); }
  const std::string& error() const { return error_; }

  bool null() { return add(nullptr); }
  bool boolean(bool value) { return add(value); }
  bool number_integer(std::int64_t value) { return add(value); }
  bool number_unsigned(std::uint64_t value) { return add(value); }
  bool number_float(double value, const std::string&) { return add(value); }
  bool string(std::string& value) { return add(value); }
  bool binary(nlohmann::json::binary_t&) { return false; }
  bool start_object(std::size_t) { return open(Json::object()); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(std::string& key) {
    if (repeated_keys_ == Json::RepeatedKeys::kRefuse && open_.back()->contains(key)) {
      return fail(fmt::format("duplicate field `{}`", key));
    }
    member_ = &open_.back()->mutable_member(key);
    return true;
  }

  // The library's own message quotes the input, which may be a secret.
  bool parse_error(std::size_t position, const std::string&, const std::exception&) {
    const auto read = text_.substr(0, position);
    const auto line = std::ranges::count(read, '\n') + 1;
    const auto column = read.size() - (read.rfind('\n') + 1);
    return fail(fmt::format("{} at line {} column {}", reason(position), line, column));
  }

 private:
  std::string_view reason(std::size_t position) const {
    if (started_ && open_.empty()) return "trailing characters";
    return position > text_.size() ? "EOF while parsing a value" : "expected value";
  }

  Json& next_place() {
    started_ = true;
    if (open_.empty()) return root_;
    return open_.back()->is_array() ? open_.back()->mutable_items().emplace_back() : *member_;
  }

  bool add(Json value) {
    next_place() = std::move(value);
    return true;
  }

  bool open(Json container) {
    if (open_.size() == kMaxDepth) return fail("recursion limit exceeded");
    open_.push_back(&(next_place() = std::move(container)));
    return true;
  }

  bool close() {
    open_.pop_back();
    return true;
  }

  bool fail(std::string error) {
    error_ = std::move(error);
    return false;
  }

  std::string_view text_;
  Json::RepeatedKeys repeated_keys_;
  Json root_;
  bool started_ = false;
  std::vector<Json*> open_;
  Json* member_ = nullptr;
  std::string error_;
};

bool read(std::string_view text, ValueBuilder& builder) {
  // The parser would take a NUL byte for the end of the text.
  if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
    return builder.parse_error(nul + 1, {}, std::exception());
  }
  return nlohmann::json::sax_parse(text.begin(), text.end(), &builder);
}

}  // namespace

Json Json::parse(std::string_view text, RepeatedKeys repeated_keys) {
  ValueBuilder builder(text, repeated_keys);
  if (!read(text, builder)) throw JsonError(builder.error());
  return builder.take();
}

std::optional<Json> Json::try_parse(std::string_view text) {
  ValueBuilder builder(text, RepeatedKeys::kKeepLast);
  if (!read(text, builder)) return std::nullopt;
  return builder.take();
}

}  // namespace pos
