// The ways in that need no cloud. All are open only to the cashier who last signed in live with
// "Remember this device", and closed by a sign-in that the cloud rejected.
#pragma once

#include "auth/records.h"
#include "db/app_state.h"

namespace pos::auth {

// Checks the password against the saved verifier.
LoginResult login_offline(const AppState& state, const LoginInput& input);

// Resumes the saved session, with its tokens, without a password.
LoginResult continue_saved_login(const AppState& state, const std::string& identifier);

// The password with which the page can sign in live; none when none is remembered.
std::optional<std::string> read_remembered_password(const AppState& state, const std::string& identifier);

// Fails unless the identifier is the saved e-mail address or phone number.
void check_saved_cashier_identity(std::string_view identifier, const std::optional<std::string>& email,
                                  const std::optional<std::string>& phone);

}  // namespace pos::auth
