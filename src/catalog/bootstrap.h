// The cloud's description of this counter's store: settings, capability contract, registers, merchant type.
#pragma once

#include "auth/records.h"
#include "catalog/products.h"
#include "db/app_state.h"
#include "db/connection.h"

namespace pos::catalog {

// Stores a register as the cloud describes it in `entry`.
void upsert_register(db::Connection& db, std::string_view id, const std::optional<std::string>& store_id,
                     const Json& entry, CloudRevision revision);

// Stores a bootstrap reply, whole or not at all.
void store_pos_bootstrap(db::Connection& db, const Json& bootstrap);

// Fetches and stores it. A refused token is renewed in place, once.
void pull_pos_bootstrap(const AppState& state, std::string& token);
void refresh_bootstrap(const AppState& state);

// Signs in and, when the cloud answered, pulls the bootstrap too; that pull cannot fail the sign-in.
auth::LoginResult login_to_store(const AppState& state, const auth::LoginInput& input);

// Asks for the merchant's type, saves it in the session and returns it.
std::string refresh_merchant_profile(const AppState& state);

}  // namespace pos::catalog
