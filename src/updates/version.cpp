/*
 * Reads semantic versions strictly and puts them in order. Parsing cuts the build and then the
 * pre-release off the end, which leaves three dot-separated numbers, and any fault throws the same
 * refusal, quoting the start of the text. Comparison goes through the numbers, the pre-release and
 * the build, and stops at the first difference.
 */
#include "updates/version.h"

#include <algorithm>

#include "base/error.h"
#include "base/text.h"

namespace pos::updates {
namespace {

using Identifiers = std::vector<std::string>;

bool is_identifier(const std::string& text) {
  return !text.empty() &&
         ascii_lower(text).find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") == std::string::npos;
}

bool is_padded_number(const std::string& text) {
  return text.size() > 1 && text[0] == '0' && is_ascii_digits(text);
}

// Cuts off what follows the first `mark`, and gives its dot-separated pieces.
Identifiers take_suffix(std::string_view& text, char mark) {
  const auto at = text.find(mark);
  if (at == std::string_view::npos) return {};
  auto pieces = split(text.substr(at + 1), '.');
  text = text.substr(0, at);
  return pieces;
}

// Numbers, of any length, come by value and before words.
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  // Without leading zeros, the longer number is the greater: "9" ranks as (false, 1, "9"), before
  // "10" as (false, 2, "10"). The text comes last, so "007" and "7" in a build still differ, in
  // agreement with ==.
  const auto rank = [](std::string_view text) {
    const bool is_word = !is_ascii_digits(text);
    // For "0" nothing but zeros is found, and the min turns npos into the size, which leaves no
    // digits and sorts it before "1".
    const auto digits = is_word ? "" : text.substr(std::min(text.find_first_not_of('0'), text.size()));
    return std::tuple(is_word, digits.size(), digits, text);
  };
  return rank(a) <=> rank(b);
}

std::strong_ordering compare(const Identifiers& a, const Identifiers& b) {
  // A list that is the beginning of another comes first: rc before rc.1.
  return std::lexicographical_compare_three_way(a.begin(), a.end(), b.begin(), b.end(), compare_identifier);
}

}  // namespace

Version Version::parse(std::string_view text) {
  const auto refusal = "Not a semantic version: " + first_chars(text, 64);
  Version version;
  // The build must go first because it may hold a '-' itself: 1.0.0+a-b has no pre-release.
  version.build = take_suffix(text, '+');
  version.pre_release = take_suffix(text, '-');
  require(std::ranges::all_of(version.build, is_identifier) &&
              std::ranges::all_of(version.pre_release, is_identifier) &&
              std::ranges::none_of(version.pre_release, is_padded_number),
          refusal);

  const auto numbers = split(text, '.');
  require(numbers.size() == version.numbers.size(), refusal);
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    require(is_ascii_digits(numbers[i]) && !is_padded_number(numbers[i]), refusal);
    version.numbers[i] = required(parse_uint(numbers[i]), refusal);
  }
  return version;
}

std::strong_ordering Version::operator<=>(const Version& other) const {
  if (numbers != other.numbers) return numbers <=> other.numbers;
  // Exactly one side has a pre-release here. True sorts after false, so 1.0.0 comes after
  // 1.0.0-rc.1.
  if (pre_release.empty() != other.pre_release.empty())
    return pre_release.empty() <=> other.pre_release.empty();
  if (pre_release != other.pre_release) return compare(pre_release, other.pre_release);
  return compare(build, other.build);
}

}  // namespace pos::updates
