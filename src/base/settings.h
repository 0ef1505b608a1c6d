// What the maker chose for this build (cmake/settings.cmake).
#pragma once

#include <string_view>

namespace pos::settings {

// The value stands in the header, so it can be used in constant expressions.
inline constexpr std::string_view kProductName = "Brimvale POS";

// From here on the names are only declared; their values come from a definition elsewhere and are
// not known to code that sees this header alone.
extern const std::string_view kVersion;
extern const std::string_view kApplicationId;
extern const std::string_view kApiHost;
extern const std::string_view kUpdateHost;
extern const std::string_view kUpdatePublicKey;
extern const std::string_view kDemoIdentities;
extern const std::string_view kDemoPasswords;
extern const std::string_view kDemoEmail;
extern const std::string_view kDemoAccessToken;
extern const std::string_view kDemoRefreshToken;

}  // namespace pos::settings
