// The signed-in user's account. A change is made in the cloud first, and saved here once it is confirmed.
#pragma once

#include "auth/records.h"
#include "db/app_state.h"

namespace pos::auth {

ForgotPasswordResult forgot_password(const AppState& state, const ForgotPasswordInput& input);

// Returns the name as the cloud wrote it.
std::string update_account_profile(const AppState& state, const std::string& display_name);

// A remembered device remembers the new password from then on.
void change_account_password(const AppState& state, const std::string& current_password,
                             const std::string& new_password);

}  // namespace pos::auth
