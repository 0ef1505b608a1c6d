#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace pos {

// A failure whose text is what the page receives. Callers steer by its first words, so it is never
// wrapped or reworded on its way up.
class Error : public std::runtime_error {
 public:
  explicit Error(std::string_view text) : std::runtime_error(std::string(text)) {}

  std::string_view text() const { return what(); }
};

// Fails with `message` unless the condition holds.
inline void require(bool condition, std::string_view message) {
  if (!condition) throw Error(message);
}

// The value, or a failure with `message` when there is none.
template <class T>
T required(std::optional<T> value, std::string_view message) {
  if (!value) throw Error(message);
  return std::move(*value);
}

}  // namespace pos
