// How the owner forms a counter group. Only a factory reset undoes it.
#pragma once

#include <string>

#include "db/app_state.h"

namespace pos::lan {

// Makes this PC the coordinator, with the cloud's stock, and starts its service.
void host_lan_coordinator(const AppState& app, const std::string& register_id);

// A pairing code for one counter, good for ten minutes.
std::string invite_lan_counter(const AppState& app);

// Pairs this PC with the coordinator that issued the code.
void join_lan_coordinator(const AppState& app, const std::string& pairing_code,
                          const std::string& register_id);

}  // namespace pos::lan
