/*
 * Text helpers that work on UTF-8 bytes, with ICU supplying the character rules. Functions that
 * care about characters step through the text with next_char, directly or by way of any_char; the
 * others compare bytes, which is enough for ASCII and for finding pieces. Results are new strings
 * or plain values, so they do not depend on the lifetime of the argument.
 */
#include "base/text.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>

namespace pos {
namespace {

// Reads the character at `position` and moves past it; negative for a malformed sequence.
UChar32 next_char(std::string_view text, std::size_t& position) {
  UChar32 c = 0;
  // Moves on by at least one byte even for a malformed sequence, so the loops below end. It must
  // not be called at the end of the text, hence their check of `position` first.
  U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), position, text.size(), c);
  return c;
}

template <class Predicate>
bool any_char(std::string_view text, Predicate matches) {
  // Empty text matches nothing, so is_blank and is_valid_utf8 hold for it and
  // has_control_character does not.
  for (std::size_t position = 0; position < text.size();) {
    if (matches(next_char(text, position))) return true;
  }
  return false;
}

std::string shift_letters(std::string_view text, char from_a, char to_a) {
  std::string result(text);
  for (char& c : result) {
    // Bytes outside the 26 letters stay as they are, so UTF-8 sequences survive and the length
    // does not change.
    if (c >= from_a && c < from_a + 26) c = static_cast<char>(c - from_a + to_a);
  }
  return result;
}

template <class T>
std::optional<T> parse_number(std::string_view text) {
  // from_chars takes no leading plus, so one is dropped. "+-5" keeps its plus and is refused;
  // without that check it would be read as -5.
  if (text.starts_with('+') && !text.starts_with("+-")) text.remove_prefix(1);
  T number{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // The number has to fill the whole text: "12x", " 12", an empty text and a value out of range
  // all give none.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

}  // namespace

std::string trim(std::string_view text) {
  // Starting at the end makes blank text come out empty. For " a b ", begin becomes 1 and end
  // moves from 2 to 4, so the inner space is kept.
  std::size_t begin = text.size();
  std::size_t end = text.size();
  for (std::size_t position = 0; position < text.size();) {
    const auto start = position;
    if (u_isUWhiteSpace(next_char(text, position))) continue;
    begin = std::min(begin, start);
    end = position;
  }
  return std::string(text.substr(begin, end - begin));
}

bool is_blank(std::string_view text) {
  return !any_char(text, [](UChar32 c) { return !u_isUWhiteSpace(c); });
}

std::string ascii_lower(std::string_view text) {
  return shift_letters(text, 'A', 'a');
}

std::string ascii_upper(std::string_view text) {
  return shift_letters(text, 'a', 'A');
}

std::string unicode_lower(std::string_view text) {
  std::string result;
  // The root locale keeps the result the same whatever language the system is set to.
  return icu::UnicodeString::fromUTF8(text).toLower(icu::Locale::getRoot()).toUTF8String(result);
}

std::string unicode_upper(std::string_view text) {
  std::string result;
  // The result can have more characters than the input: ß becomes SS.
  return icu::UnicodeString::fromUTF8(text).toUpper(icu::Locale::getRoot()).toUTF8String(result);
}

bool is_valid_utf8(std::string_view text) {
  return !any_char(text, [](UChar32 c) { return c < 0; });
}

std::size_t char_count(std::string_view text) {
  std::size_t count = 0;
  // Counts code points, not bytes: é written as two bytes is one.
  for (std::size_t position = 0; position < text.size(); ++count) next_char(text, position);
  return count;
}

std::string first_chars(std::string_view text, std::size_t count) {
  std::size_t position = 0;
  // The cut falls between characters, never inside a well-formed one, and a shorter text comes
  // back whole.
  for (; count > 0 && position < text.size(); --count) next_char(text, position);
  return std::string(text.substr(0, position));
}

bool has_control_character(std::string_view text) {
  // Tab and line breaks count too, as do U+007F to U+009F.
  return any_char(text, [](UChar32 c) { return u_isISOControl(c); });
}

bool contains(std::string_view text, std::string_view piece) {
  return text.find(piece) != std::string_view::npos;
}

bool contains_any(std::string_view text, std::initializer_list<std::string_view> pieces) {
  return std::ranges::any_of(pieces, [&](std::string_view piece) { return contains(text, piece); });
}

bool is_one_of(std::string_view text, std::initializer_list<std::string_view> choices) {
  return std::ranges::find(choices, text) != choices.end();
}

bool is_ascii_digits(std::string_view text) {
  // Empty text passes here and in is_lower_hex, so a caller that needs a digit has to check the
  // length too.
  return text.find_first_not_of("0123456789") == std::string_view::npos;
}

bool is_lower_hex(std::string_view text) {
  return text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  for (;;) {
    const auto end = text.find(separator);
    // "a,,b" gives three pieces with an empty one in the middle, and empty text gives one empty
    // piece.
    pieces.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) return pieces;
    text.remove_prefix(end + 1);
  }
}

std::string join(const std::vector<std::string>& pieces, std::string_view separator) {
  std::string result;
  for (const auto& piece : pieces) {
    if (&piece != &pieces.front()) result += separator;
    result += piece;
  }
  return result;
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  // The search goes on behind the inserted text, so replacing "a" with "aa" ends. `from` must not
  // be empty, because an empty piece is found again at each step.
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::optional<std::int64_t> parse_int(std::string_view text) {
  return parse_number<std::int64_t>(text);
}

std::optional<std::uint64_t> parse_uint(std::string_view text) {
  return parse_number<std::uint64_t>(text);
}

std::optional<double> parse_double(std::string_view text) {
  // Exponents are accepted, and so are "inf" and "nan", so the result need not be finite.
  return parse_number<double>(text);
}

}  // namespace pos
