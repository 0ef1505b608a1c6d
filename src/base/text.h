// Text is UTF-8 everywhere. Nothing here depends on the locale.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pos {

// Without Unicode white space at either end.
std::string trim(std::string_view text);
bool is_blank(std::string_view text);

std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);
std::string unicode_lower(std::string_view text);
std::string unicode_upper(std::string_view text);

bool is_valid_utf8(std::string_view text);
// Counted in Unicode scalar values, not bytes.
std::size_t char_count(std::string_view text);
std::string first_chars(std::string_view text, std::size_t count);
// Whether the text holds a C0 or C1 control character or DEL.
bool has_control_character(std::string_view text);

bool contains(std::string_view text, std::string_view piece);
bool contains_any(std::string_view text, std::initializer_list<std::string_view> pieces);
bool is_one_of(std::string_view text, std::initializer_list<std::string_view> choices);
// True for the empty text.
bool is_ascii_digits(std::string_view text);
bool is_lower_hex(std::string_view text);

// Keeps empty pieces: "a,,b" gives three.
std::vector<std::string> split(std::string_view text, char separator);
std::string join(const std::vector<std::string>& pieces, std::string_view separator);
std::string replace_all(std::string text, std::string_view from, std::string_view to);

// The whole text as a decimal number with an optional sign, or none. A double may be "inf" or "nan".
std::optional<std::int64_t> parse_int(std::string_view text);
std::optional<std::uint64_t> parse_uint(std::string_view text);
std::optional<double> parse_double(std::string_view text);

}  // namespace pos
