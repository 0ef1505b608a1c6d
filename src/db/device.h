// This counter's identity and its device-level settings.
#pragma once

#include "db/app_state.h"
#include "db/connection.h"

namespace pos::db {

std::optional<std::string> read_device_setting(Connection& db, std::string_view key);
void write_device_setting(Connection& db, std::string_view key, std::string_view value);
void remove_device_setting(Connection& db, std::string_view key);

// The device id, which is made on first use; so these may write.
std::string ensure_device_id(Connection& db);
std::string device_id(const AppState& state);

// The store that this counter belongs to, as far as local data tells. Never fails.
std::optional<std::string> current_store_id(Connection& db, std::string_view device_id);

}  // namespace pos::db
