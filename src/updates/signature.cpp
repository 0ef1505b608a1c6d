/*
 * Verifies minisign signatures with libsodium. Key and signature each arrive as a whole file in
 * base64, whose second line is base64 again. Two signatures must hold: one over the installer, and
 * one over that signature joined with the trusted comment. Only then does the caller get the
 * comment.
 */
#include "updates/signature.h"

#include <sodium.h>

#include "base/bytes.h"
#include "base/error.h"
#include "base/text.h"

namespace pos::updates {
namespace {

constexpr std::string_view kBadKey = "The update signing key is malformed";
constexpr std::string_view kBadSignature = "The update signature is malformed";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
// The tags differ only in case: "Ed" signs the bytes themselves, "ED" their BLAKE2b-512 digest.
constexpr std::string_view kLegacy = "Ed";
constexpr std::string_view kPreHashed = "ED";
constexpr std::size_t kTagSize = 2;
constexpr std::size_t kKeyIdSize = 8;

// The second line of either file: an algorithm tag, a key id, and the key or the signature itself.
struct TaggedValue {
  std::string algorithm;
  std::string key_id;
  std::string value;
};

struct Signature {
  TaggedValue of_bytes;
  std::string trusted_comment;
  std::string of_comment;
};

std::vector<std::string> decode_lines(std::string_view file, std::size_t count, std::string_view refusal) {
  const auto text = required(base64_decode(file), refusal);
  // A carriage return left at the end of the trusted comment would become part of the signed text
  // and break its signature. Extra lines are allowed, such as the empty one after a final line
  // break.
  auto lines = split(replace_all(text, "\r\n", "\n"), '\n');
  require(is_valid_utf8(text) && lines.size() >= count, refusal);
  return lines;
}

// The exact size matters because libsodium takes keys and signatures as bare pointers and reads a
// fixed number of bytes.
std::string decode_exactly(std::string_view line, std::size_t size, std::string_view refusal) {
  auto bytes = required(base64_decode(line), refusal);
  require(bytes.size() == size, refusal);
  return bytes;
}

TaggedValue decode_tagged(std::string_view line, std::size_t value_size, std::string_view refusal) {
  // For a key 2 + 8 + 32 = 42 bytes, for a signature 2 + 8 + 64 = 74.
  const auto bytes = decode_exactly(line, kTagSize + kKeyIdSize + value_size, refusal);
  require(bytes.starts_with(kLegacy) || bytes.starts_with(kPreHashed), refusal);
  return {bytes.substr(0, kTagSize), bytes.substr(kTagSize, kKeyIdSize), bytes.substr(kTagSize + kKeyIdSize)};
}

TaggedValue decode_key(std::string_view file) {
  // The first line is a free comment and is not looked at.
  return decode_tagged(decode_lines(file, 2, kBadKey)[1], crypto_sign_PUBLICKEYBYTES, kBadKey);
}

Signature decode_signature(std::string_view file) {
  const auto lines = decode_lines(file, 4, kBadSignature);
  require(lines[2].starts_with(kTrustedPrefix), kBadSignature);
  return {.of_bytes = decode_tagged(lines[1], crypto_sign_BYTES, kBadSignature),
          .trusted_comment = lines[2].substr(kTrustedPrefix.size()),
          .of_comment = decode_exactly(lines[3], crypto_sign_BYTES, kBadSignature)};
}

std::string blake2b_512(std::string_view bytes) {
  std::string digest(crypto_generichash_BYTES_MAX, '\0');
  crypto_generichash(writable_bytes(digest), digest.size(), unsigned_bytes(bytes), bytes.size(), nullptr, 0);
  return digest;
}

void require_signed(std::string_view message, std::string_view signature, const TaggedValue& key) {
  const int verdict = crypto_sign_verify_detached(unsigned_bytes(signature), unsigned_bytes(message),
                                                  message.size(), unsigned_bytes(key.value));
  require(verdict == 0, "The update signature is not valid");
}

}  // namespace

std::string verify_signature(std::string_view bytes, std::string_view signature,
                             std::string_view public_key) {
  // libsodium must be initialized before its other functions are used.
  start_sodium();
  const auto key = decode_key(public_key);
  const auto [of_bytes, trusted_comment, of_comment] = decode_signature(signature);
  // The id only picks the clearer message; the signatures below are the proof.
  require(of_bytes.key_id == key.key_id, "The update was signed with a different key");
  // The signature's tag chooses the method; the key's own tag plays no part.
  if (of_bytes.algorithm == kPreHashed) {
    require_signed(blake2b_512(bytes), of_bytes.value, key);
  } else {
    require_signed(bytes, of_bytes.value, key);
  }
  // Ties the comment to this very signature, so a comment signed for another installer cannot be
  // put in its place.
  require_signed(of_bytes.value + trusted_comment, of_comment, key);
  return trusted_comment;
}

}  // namespace pos::updates
