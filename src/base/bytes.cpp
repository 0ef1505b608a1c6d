#include "base/bytes.h"

#include <openssl/sha.h>
#include <sodium.h>

#include "base/error.h"

namespace pos {
namespace {

int sodium_variant(Base64 alphabet) {
  if (alphabet == Base64::kStandard) return sodium_base64_VARIANT_ORIGINAL;
  if (alphabet == Base64::kStandardNoPadding) return sodium_base64_VARIANT_ORIGINAL_NO_PADDING;
  return sodium_base64_VARIANT_URLSAFE_NO_PADDING;
}

}  // namespace

void start_sodium() {
  static const bool started = sodium_init() >= 0;
  require(started, "The system's source of randomness is not available.");
}

std::string sha256_hex(std::string_view bytes) {
  std::string digest(SHA256_DIGEST_LENGTH, '\0');
  SHA256(unsigned_bytes(bytes), bytes.size(), writable_bytes(digest));
  return to_hex(digest);
}

std::string to_hex(std::string_view bytes) {
  std::string text(bytes.size() * 2, '\0');
  sodium_bin2hex(text.data(), text.size() + 1, unsigned_bytes(bytes), bytes.size());
  return text;
}

std::string base64_encode(std::string_view bytes, Base64 alphabet) {
  const auto variant = sodium_variant(alphabet);
  std::string text(sodium_base64_encoded_len(bytes.size(), variant) - 1, '\0');
  sodium_bin2base64(text.data(), text.size() + 1, unsigned_bytes(bytes), bytes.size(), variant);
  return text;
}

std::optional<std::string> base64_decode(std::string_view text, Base64 alphabet) {
  std::string bytes(text.size(), '\0');
  std::size_t size = 0;
  if (sodium_base642bin(writable_bytes(bytes), bytes.size(), text.data(), text.size(), nullptr, &size,
                        nullptr, sodium_variant(alphabet)) != 0) {
    return std::nullopt;
  }
  bytes.resize(size);
  return bytes;
}

std::string random_bytes(std::size_t count) {
  start_sodium();
  std::string bytes(count, '\0');
  randombytes_buf(bytes.data(), count);
  return bytes;
}

bool secrets_equal(std::string_view a, std::string_view b) {
  return a.size() == b.size() && (a.empty() || sodium_memcmp(a.data(), b.data(), a.size()) == 0);
}

}  // namespace pos
