/*
 * Makes random UUIDs and brings the accepted spellings down to one, so that equal UUIDs compare
 * equal as text.
 */
#include "base/uuid.h"

#include "base/bytes.h"
#include "base/text.h"

namespace pos {
namespace {

std::string hyphenate(std::string digits) {
  // Each position counts the hyphens already inserted, so the order matters.
  for (const std::size_t position : {8, 13, 18, 23}) digits.insert(position, "-");
  return digits;
}

}  // namespace

std::string new_uuid() {
  auto bytes = random_bytes(16);
  // The high four bits hold the version, 4; the top two bits of byte 8 hold the variant, binary
  // 10.
  bytes[6] = static_cast<char>((bytes[6] & 0x0f) | 0x40);
  bytes[8] = static_cast<char>((bytes[8] & 0x3f) | 0x80);
  return hyphenate(to_hex(bytes));
}

std::optional<std::string> parse_uuid(std::string_view text) {
  if (text.size() == 45 && text.starts_with("urn:uuid:")) text.remove_prefix(9);
  if (text.size() == 38 && text.starts_with('{') && text.ends_with('}')) text = text.substr(1, 36);
  const auto lower = ascii_lower(text);
  const auto digits = replace_all(lower, "-", "");
  if (digits.size() != 32 || !is_lower_hex(digits)) return std::nullopt;
  auto uuid = hyphenate(digits);
  // Removing hyphens hid where they stood, so the input must match one of the two full spellings.
  if (lower != digits && lower != uuid) return std::nullopt;
  return uuid;
}

}  // namespace pos
