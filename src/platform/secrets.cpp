/*
 * Seals secrets with XChaCha20-Poly1305 under a key file in the settings folder, bound to the
 * machine and user id. A blob is the nonce followed by the ciphertext with its tag. Protecting
 * creates the key when there is none; opening never does, so a lost key is reported as a failure.
 */
#include "platform/secrets.h"

#include <sodium.h>
#include <unistd.h>

#include "base/bytes.h"
#include "base/error.h"
#include "base/text.h"
#include "platform/files.h"
#include "platform/system.h"

namespace pos::platform {
namespace {

constexpr std::size_t kKeyBytes = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr std::size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;

Error protection_failure() {
  return Error("Protected data cannot be opened on this PC under this " + std::string(kPlatformName) +
               " user. Do not delete pending POS data.");
}

// The key lies outside the data folder, so that no backup of that folder holds it.
std::filesystem::path key_file() {
  return settings_folder() / "secrets.key";
}

std::string read_key() {
  auto key = read_file(key_file());
  if (!key || key->size() != kKeyBytes) throw protection_failure();
  return std::move(*key);
}

// A key file of the wrong length is left in place, and `read_key` then refuses it: a new key could
// not open blobs sealed under the old one.
void create_key_if_missing() {
  if (read_file(key_file())) return;
  create_private_folder(key_file().parent_path());
  create_file_once(key_file(), random_bytes(kKeyBytes));
}

// Authenticated with every blob: a copy of the key is useless on another PC or to another user.
std::string owner() {
  // The form is `<machine id>:<user id>`, and changing it would make existing blobs impossible to
  // open.
  return trim(read_file("/etc/machine-id").value_or("")) + ":" + std::to_string(::getuid());
}

}  // namespace

std::string protect_secret(std::string_view plain) {
  create_key_if_missing();
  // Read back from the file, so that the key used is the one that is stored.
  const auto key = read_key();
  const auto bound_to = owner();
  const auto nonce = random_bytes(kNonceBytes);
  // A 7-byte secret gives 7 + 16 bytes here and, with the 24-byte nonce, a blob of 47.
  std::string sealed(plain.size() + kTagBytes, '\0');
  crypto_aead_xchacha20poly1305_ietf_encrypt(writable_bytes(sealed), nullptr, unsigned_bytes(plain),
                                             plain.size(), unsigned_bytes(bound_to), bound_to.size(), nullptr,
                                             unsigned_bytes(nonce), unsigned_bytes(key));
  return nonce + sealed;
}

std::string unprotect_secret(std::string_view blob) {
  // Keeps the subtraction below from wrapping. A blob of exactly 40 bytes holds an empty secret.
  if (blob.size() < kNonceBytes + kTagBytes) throw protection_failure();
  start_sodium();
  const auto key = read_key();
  const auto bound_to = owner();
  const auto sealed = blob.substr(kNonceBytes);
  std::string plain(sealed.size() - kTagBytes, '\0');
  // The nonce is read from the start of `blob`, which is why the whole blob is passed.
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(
          writable_bytes(plain), nullptr, nullptr, unsigned_bytes(sealed), sealed.size(),
          unsigned_bytes(bound_to), bound_to.size(), unsigned_bytes(blob), unsigned_bytes(key)) != 0) {
    throw protection_failure();
  }
  return plain;
}

}  // namespace pos::platform
