#include <fmt/core.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/json.h"

namespace pos {
namespace {

constexpr std::size_t kMaxDepth = 128;
constexpr std::string_view kSpace = " \t\n\r";

// Where reading stopped, counted from 1, after `read` bytes of the text.
std::string position(std::string_view text, std::size_t read) {
  const auto before = text.substr(0, read);
  const auto line = std::ranges::count(before, '\n') + 1;
  const auto column = before.size() - (before.rfind('\n') + 1);
  return fmt::format(" at line {} column {}", line, column);
}

// Hands the parser the text and keeps count of how far it has read.
class CountingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator(const char* at, const char** furthest) : at_(at), furthest_(furthest) {}

  reference operator*() const { return *at_; }
  CountingIterator& operator++() {
    *furthest_ = ++at_;
    return *this;
  }
  CountingIterator operator++(int) {
    auto before = *this;
    ++*this;
    return before;
  }
  bool operator==(const CountingIterator& other) const { return at_ == other.at_; }

 private:
  const char* at_;
  const char** furthest_;
};

// Builds a Json from the parser's events.
class ValueBuilder {
 public:
  ValueBuilder(std::string_view text, Json::RepeatedKeys repeated_keys, std::size_t max_values = SIZE_MAX)
      : text_(text), repeated_keys_(repeated_keys), values_left_(max_values), read_up_to_(text.data()) {}

  CountingIterator begin() { return {text_.data(), &read_up_to_}; }
  CountingIterator end() { return {text_.data() + text_.size(), &read_up_to_}; }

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
      return fail(fmt::format("duplicate field `{}`{}", key, position(text_, read_up_to_ - text_.data())));
    }
    member_ = &open_.back()->mutable_member(key);
    return true;
  }

  // The library's own message quotes the input, which may be a secret.
  bool parse_error(std::size_t read, const std::string&, const std::exception& error) {
    return fail(fmt::format("{}{}", reason(read, error), position(text_, read)));
  }

 private:
  std::string_view reason(std::size_t position, const std::exception& error) const {
    // A text cut inside a character pair, as a pasted or truncated text can be.
    if (std::string_view(error.what()).find("invalid string: surrogate") != std::string_view::npos)
      return "lone leading surrogate in hex escape";
    if (started_ && open_.empty()) return "trailing characters";
    return position > text_.size() ? "EOF while parsing a value" : "expected value";
  }

  Json& next_place() {
    started_ = true;
    if (open_.empty()) return root_;
    return open_.back()->is_array() ? open_.back()->mutable_items().emplace_back() : *member_;
  }

  bool add(Json value) {
    if (values_left_-- == 0) return fail(too_many_values());
    next_place() = std::move(value);
    return true;
  }

  bool open(Json container) {
    if (open_.size() == kMaxDepth) return fail("recursion limit exceeded");
    if (values_left_-- == 0) return fail(too_many_values());
    open_.push_back(&(next_place() = std::move(container)));
    return true;
  }

  bool close() {
    open_.pop_back();
    return true;
  }

  std::string too_many_values() const {
    return fmt::format("too many values{}", position(text_, read_up_to_ - text_.data()));
  }

  bool fail(std::string error) {
    error_ = std::move(error);
    return false;
  }

  std::string_view text_;
  Json::RepeatedKeys repeated_keys_;
  std::size_t values_left_;
  Json root_;
  bool started_ = false;
  std::vector<Json*> open_;
  Json* member_ = nullptr;
  std::string error_;
  const char* read_up_to_;
};

bool read(std::string_view text, ValueBuilder& builder) {
  // The parser would take a NUL byte for the end of the text.
  if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
    return builder.parse_error(nul + 1, {}, std::exception());
  }
  return nlohmann::json::sax_parse(builder.begin(), builder.end(), &builder);
}

// Steps through text that is known to be JSON.
std::size_t skip_space(std::string_view text, std::size_t at) {
  return std::min(text.find_first_not_of(kSpace, at), text.size());
}

// The end of the value that begins at `at`.
std::size_t skip_value(std::string_view text, std::size_t at) {
  at = skip_space(text, at);
  std::size_t depth = 0;
  do {
    if (at >= text.size()) return text.size();
    const char c = text[at];
    if (c == '"') {
      for (++at; at < text.size() && text[at] != '"'; ++at) at += text[at] == '\\' ? 1 : 0;
      ++at;
    } else if (c == '{' || c == '[') {
      ++depth, ++at;
    } else if (c == '}' || c == ']') {
      --depth, ++at;
    } else if (depth > 0) {
      ++at;
    } else {
      at = std::min(text.find_first_of(",]}:" + std::string(kSpace), at), text.size());
    }
  } while (depth > 0);
  return at;
}

// The start of the member or item that `step` names, inside the container that begins at `at`.
std::size_t enter(std::string_view text, std::size_t at, const std::variant<std::string, std::size_t>& step) {
  at = skip_space(text, at) + 1;
  for (std::size_t index = 0;; ++index) {
    at = skip_space(text, at);
    if (at >= text.size() || text[at] == '}' || text[at] == ']') return at;
    if (const auto* key = std::get_if<std::string>(&step)) {
      const auto key_end = skip_value(text, at);
      const auto read = Json::try_parse(text.substr(at, key_end - at));
      const bool found = read && read->text() == *key;
      at = skip_space(text, key_end) + 1;
      if (found) return at;
    } else if (index == std::get<std::size_t>(step)) {
      return at;
    }
    at = skip_space(text, skip_value(text, at)) + 1;
  }
}

}  // namespace

Json Json::parse(std::string_view text, RepeatedKeys repeated_keys, std::size_t max_values) {
  ValueBuilder builder(text, repeated_keys, max_values);
  if (!read(text, builder)) throw JsonError(builder.error());
  return builder.take();
}

JsonError Json::locate(const JsonError& error, std::string_view text) {
  std::size_t at = 0;
  for (const auto& step : error.path) at = enter(text, at, step);
  const auto reason = error.text_form.empty() ? error.text() : error.text_form;
  return JsonError(fmt::format("{}{}", reason, position(text, skip_value(text, at))));
}

Json Json::read_before_error(std::string_view text) {
  ValueBuilder builder(text, RepeatedKeys::kKeepLast);
  read(text, builder);
  return builder.take();
}

std::optional<Json> Json::try_parse(std::string_view text) {
  ValueBuilder builder(text, RepeatedKeys::kKeepLast);
  if (!read(text, builder)) return std::nullopt;
  return builder.take();
}

}  // namespace pos
