#pragma once

#include <string>
#include <string_view>

namespace pos::auth {

// A salted Argon2id hash of the password, as a PHC string.
std::string hash_offline_verifier(std::string_view password);

// Fails unless the password is the one that the verifier was made from.
void check_offline_verifier(const std::string& verifier, std::string_view password);

}  // namespace pos::auth
