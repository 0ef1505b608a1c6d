#pragma once

#include "auth/records.h"
#include "db/app_state.h"

namespace pos::auth {

// Signs in against the cloud and saves the session, binding the installation to the user's merchant. Only
// when the cloud gives no answer at all does the saved verifier decide instead.
LoginResult login(const AppState& state, const LoginInput& input);

}  // namespace pos::auth
