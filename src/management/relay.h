// Forwards requests that the page built itself, if their path and method stand on an allow-list.
#pragma once

#include "db/app_state.h"

namespace pos::management {

enum class RelayMode { kManagement, kCatalog };

inline constexpr std::string_view kMediaOriginPath = "/desktop-media-origin";

bool is_relayed(RelayMode mode, std::string_view method, std::string_view path);

// Sends {path, method, body}, or an image as {path, method: "UPLOAD", mime, base64}, and returns the reply.
// Never retries and never renews the token.
Json proxy_management_request(const AppState& state, std::string_view token, const Json& request,
                              RelayMode mode);

}  // namespace pos::management
