#pragma once

#include <string_view>

#include "db/app_state.h"
#include "lan/records.h"

namespace pos::lan {

// Refuses a request from the network that carries no paired counter's token, or a pairing from an address
// that has tried too often, before its body is read and without waiting for the coordinator: a stranger's
// requests never hold up the group's sales.
void admit_coordinator_request(const AppState& app, const LanConfig& served, std::string_view path,
                               std::string_view token, std::string_view remote_address);

// Serves one request on the coordinator: "/pair", or for the holder of a token "/sale", "/stock" or
// "/health".
Json route_coordinator_request(const AppState& app, const LanConfig& served, std::string_view path,
                               std::string_view token, const Json& body);

// This PC's own request: routed in the process on the coordinator, posted from a counter.
Json ask_coordinator(const AppState& app, const LanConfig& config, std::string_view path, const Json& body);

}  // namespace pos::lan
