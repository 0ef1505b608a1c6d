#include "auth/verifier.h"

#include <sodium.h>

#include "base/bytes.h"
#include "base/error.h"

namespace pos::auth {
namespace {

constexpr unsigned kPasses = 2;
constexpr std::size_t kMemoryBytes = std::size_t{19456} * 1024;

// Fields led by "$", none of them empty, in the format's alphabet.
bool is_phc_string(std::string_view text) {
  constexpr std::string_view kAlphabet =
      "$ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/+.-=,";
  return text.starts_with('$') && !text.ends_with('$') && text.find("$$") == text.npos &&
         text.find_first_not_of(kAlphabet) == text.npos;
}

}  // namespace

std::string hash_offline_verifier(std::string_view password) {
  start_sodium();
  char verifier[crypto_pwhash_argon2id_STRBYTES];
  require(crypto_pwhash_argon2id_str(verifier, password.data(), password.size(), kPasses, kMemoryBytes) == 0,
          "There is not enough memory to hash the password.");
  return verifier;
}

void check_offline_verifier(const std::string& verifier, std::string_view password) {
  start_sodium();
  require(is_phc_string(verifier), "Saved offline verifier is invalid.");
  require(crypto_pwhash_str_verify(verifier.c_str(), password.data(), password.size()) == 0,
          "Offline password did not match saved verifier.");
}

}  // namespace pos::auth
