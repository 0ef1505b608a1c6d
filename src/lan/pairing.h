// How the owner forms a counter group. Only a factory reset undoes it.
#pragma once

#include <string>

#include "db/app_state.h"
#include "db/connection.h"
#include "lan/records.h"

namespace pos::lan {

// The coordinator's tokens, invitations and upload states. Safe to repeat.
void init_lan_tables(db::Connection& db);

Invitation read_invitation(const std::string& pairing_code);

// Makes this PC the coordinator, with the cloud's stock, and starts its service.
void host_lan_coordinator(const AppState& app, const std::string& register_id);

// A pairing code for one counter, good for ten minutes.
std::string invite_lan_counter(const AppState& app);

// Pairs this PC with the coordinator that issued the code.
void join_lan_coordinator(const AppState& app, const std::string& pairing_code,
                          const std::string& register_id);

}  // namespace pos::lan
