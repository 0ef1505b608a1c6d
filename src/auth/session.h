// The counter's one saved session, and the rule that an installation serves one merchant.
#pragma once

#include "auth/records.h"
#include "db/app_state.h"
#include "db/connection.h"

namespace pos::auth {

// The merchant of a demonstration session, which never locks an installation.
inline constexpr std::string_view kDemoMerchantId = "demo-merchant";

// None until somebody has signed in.
std::optional<AuthSessionState> read_session(db::Connection& db);
std::optional<AuthSessionState> read_auth_session(const AppState& state);

// Fails with the database's text when nobody has signed in.
std::string signed_in_merchant_id(db::Connection& db);
std::string signed_in_user_id(db::Connection& db);

// Texts that are not given keep their stored values.
void store_auth_session_metadata(const AppState& state, const StoreSessionMetadataInput& input);

// Fails when the installation is bound to another merchant.
void check_merchant_install_lock(db::Connection& db, std::string_view merchant_id);

}  // namespace pos::auth
