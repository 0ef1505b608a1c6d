/*
 * Copies a Json value while limiting its depth, width and text length, and puts markers where a
 * key or a text matches a word list. redact_json walks arrays and objects and hands strings to
 * redact_text, which passes JSON found inside a string back to redact_json. Both carry the depth
 * along, so nesting through strings is limited as well.
 */
#include "base/redaction.h"

#include "base/text.h"

namespace pos {
namespace {

constexpr int kMaxDepth = 7;
constexpr std::size_t kMaxItems = 30;
constexpr std::size_t kMaxMembers = 40;
constexpr std::size_t kMaxChars = 1200;

Json redact_text(const std::string& text, int depth) {
  // A text such as 12 or true also parses, but it is no container and is treated as plain text.
  if (const auto parsed = Json::try_parse(text); parsed && (parsed->is_array() || parsed->is_object())) {
    return redact_json(*parsed, depth + 1);
  }
  // "eyj" begins a web token and "-----begin" a PEM block.
  if (contains_any(ascii_lower(text),
                   {"bearer ", "eyj", "-----begin", "password", "privatekey", "accesstoken", "access_token",
                    "refreshtoken", "refresh_token", "credential", "secret", "token=", "@"})) {
    return "[REDACTED TEXT]";
  }
  return first_chars(text, kMaxChars);
}

}  // namespace

Json redact_json(const Json& value, int depth) {
  // Tested before the type, so even a number at depth 7 is replaced.
  if (depth >= kMaxDepth) return "[Depth limit]";
  if (value.is_string()) return redact_text(value.text(), depth);
  if (value.is_array()) {
    Json::Array items;
    for (const auto& item : value.items()) {
      if (items.size() == kMaxItems) break;
      items.push_back(redact_json(item, depth + 1));
    }
    return items;
  }
  if (value.is_object()) {
    Json::Object members;
    for (const auto& [key, member] : value.members()) {
      if (members.size() == kMaxMembers) break;
      // A matching key hides the whole member, whatever its type, without looking inside.
      members[key] = is_sensitive_key(key) ? "[REDACTED]" : redact_json(member, depth + 1);
    }
    return members;
  }
  return value;
}

bool is_sensitive_key(std::string_view key) {
  auto word = ascii_lower(key);
  // Access-Token and access_token both become accesstoken, so words in the lists below need lower
  // case and no separators.
  std::erase_if(word, [](char c) { return c == '-' || c == '_'; });
  return contains_any(word,
                      {"fiscalbuyer", "ntn",           "cnic",    "password", "token",        "secret",
                       "credential",  "authorization", "cookie",  "key",      "signature",    "certificate",
                       "verifier",    "proof",         "payload", "email",    "phone",        "address",
                       "customer",    "displayname",   "cashier", "note",     "prescription", "patient",
                       "delivery",    "attachment",    "medical"}) ||
         is_one_of(word, {"media", "nonce", "name", "pin", "otp"});
}

}  // namespace pos
