#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pos {

// A random (version 4) UUID, lowercase and hyphenated.
std::string new_uuid();

// The lowercase hyphenated form of a UUID of any version and letter case, written hyphenated, as 32 digits,
// in braces or as a URN.
std::optional<std::string> parse_uuid(std::string_view text);

inline bool is_uuid(std::string_view text) {
  return parse_uuid(text).has_value();
}

}  // namespace pos
