// A sign-in that needs no cloud, for showing the program. It exists only in a build that names one.
#pragma once

#include "auth/records.h"

namespace pos::auth {

struct DemoSettings {
  std::string_view identities;  // separated by commas, like the passwords
  std::string_view passwords;
  std::string_view email;
  std::string_view access_token;
  std::string_view refresh_token;
};

DemoSettings built_in_demo_settings();

// The demonstration session, when the input names one of its identities and one of its passwords.
std::optional<LoginResponse> demo_session(const DemoSettings& settings, const LoginInput& input);

}  // namespace pos::auth
