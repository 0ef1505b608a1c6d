// Protects stored secrets for this user on this PC, so that a copied database yields nothing usable.
#pragma once

#include <string>
#include <string_view>

namespace pos::platform {

// An opaque blob; different each time.
std::string protect_secret(std::string_view plain);

// Fails when the blob is damaged, or was made by another user or on another PC.
std::string unprotect_secret(std::string_view blob);

}  // namespace pos::platform
