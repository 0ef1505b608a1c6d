// Hashing, encoding and randomness. Bytes travel in std::string.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pos {

// 64 lowercase hexadecimal characters.
std::string sha256_hex(std::string_view bytes);

std::string to_hex(std::string_view bytes);

enum class Base64 { kStandard, kStandardNoPadding, kUrlSafeNoPadding };
std::string base64_encode(std::string_view bytes, Base64 alphabet = Base64::kStandard);
std::optional<std::string> base64_decode(std::string_view text, Base64 alphabet = Base64::kStandard);

std::string random_bytes(std::size_t count);

// Takes the same time wherever two secrets of one length differ.
bool secrets_equal(std::string_view a, std::string_view b);

// For C libraries that take unsigned bytes.
inline const unsigned char* unsigned_bytes(std::string_view bytes) {
  return reinterpret_cast<const unsigned char*>(bytes.data());
}
inline unsigned char* writable_bytes(std::string& bytes) {
  return reinterpret_cast<unsigned char*>(bytes.data());
}

// Must precede any other direct call into libsodium; safe to repeat.
void start_sodium();

}  // namespace pos
