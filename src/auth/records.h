// What the page, the cloud and the sign-in commands say to each other.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/record.h"

namespace pos::auth {

struct LoginInput {
  std::string identifier;
  std::string password;
  bool remember_device = false;

  static constexpr auto json() {
    return record("LoginInput", field("identifier", &LoginInput::identifier),
                  field("password", &LoginInput::password),
                  field("rememberDevice", &LoginInput::remember_device).or_default());
  }
};

struct MerchantUser {
  std::string id;
  std::string email;
  std::optional<std::string> phone_e164;
  std::string display_name;
  std::optional<std::string> status;
  std::string merchant_id;
  std::optional<std::string> merchant_type;
  std::optional<std::string> merchant_slug;
  std::string membership_id;
  std::string membership_kind;
  std::optional<std::string> membership_status;
  std::vector<std::string> permissions;
  bool must_change_password = false;

  static constexpr auto json() {
    using R = MerchantUser;
    return record("MerchantUser", field("id", &R::id), field("email", &R::email),
                  field("phoneE164", &R::phone_e164), field("displayName", &R::display_name),
                  field("status", &R::status), field("merchantId", &R::merchant_id),
                  field("merchantType", &R::merchant_type), field("merchantSlug", &R::merchant_slug),
                  field("membershipId", &R::membership_id), field("membershipKind", &R::membership_kind),
                  field("membershipStatus", &R::membership_status),
                  field("permissions", &R::permissions).or_default(),
                  field("mustChangePassword", &R::must_change_password).or_default())
        .allow_short_arrays();
  }
};

struct LoginResponse {
  std::string access_token;
  std::string refresh_token;
  MerchantUser user;

  static constexpr auto json() {
    using R = LoginResponse;
    return record("LoginResponse", field("accessToken", &R::access_token).alias("access_token"),
                  field("refreshToken", &R::refresh_token).alias("refresh_token"), field("user", &R::user));
  }
};

struct LoginResult {
  std::string mode;
  MerchantUser user;
  bool offline = false;

  static LoginResult live(MerchantUser user) { return {"live", std::move(user), false}; }
  static LoginResult without_cloud(MerchantUser user) { return {"offline", std::move(user), true}; }

  static constexpr auto json() {
    using R = LoginResult;
    return record("LoginResult", field("mode", &R::mode), field("user", &R::user),
                  field("offline", &R::offline));
  }
};

// The signed-in user as the page may both read and store it.
struct StoreSessionMetadataInput {
  std::optional<std::string> user_id;
  std::optional<std::string> merchant_id;
  std::optional<std::string> merchant_type;
  std::optional<std::string> merchant_slug;
  std::optional<std::string> membership_id;
  std::optional<std::string> membership_kind;
  std::optional<std::string> display_name;
  std::optional<std::string> email;
  std::optional<std::string> phone_e164;
  std::vector<std::string> permissions;
  bool must_change_password = false;

  // A record of these fields, followed by further ones.
  static constexpr auto record_with(std::string_view name, auto... further) {
    using R = StoreSessionMetadataInput;
    return record(name, field("userId", &R::user_id), field("merchantId", &R::merchant_id),
                  field("merchantType", &R::merchant_type), field("merchantSlug", &R::merchant_slug),
                  field("membershipId", &R::membership_id), field("membershipKind", &R::membership_kind),
                  field("displayName", &R::display_name), field("email", &R::email),
                  field("phoneE164", &R::phone_e164), field("permissions", &R::permissions).or_default(),
                  field("mustChangePassword", &R::must_change_password).or_default(), further...);
  }

  static constexpr auto json() { return record_with("StoreSessionMetadataInput").allow_short_arrays(); }
};

// The saved session without its tokens, verifier and remembered password.
struct AuthSessionState : StoreSessionMetadataInput {
  bool has_offline_verifier = false;
  std::optional<std::string> last_live_login_at;
  std::optional<std::string> last_offline_login_at;
  std::optional<std::string> live_rejected_at;
  std::optional<std::string> install_locked_at;
  std::optional<std::string> updated_at;

  bool is_owner() const { return membership_kind == "OWNER"; }

  static constexpr auto json() {
    using R = AuthSessionState;
    return record_with("AuthSessionState", field("hasOfflineVerifier", &R::has_offline_verifier),
                       field("lastLiveLoginAt", &R::last_live_login_at),
                       field("lastOfflineLoginAt", &R::last_offline_login_at),
                       field("liveRejectedAt", &R::live_rejected_at),
                       field("installLockedAt", &R::install_locked_at), field("updatedAt", &R::updated_at));
  }
};

struct ForgotPasswordInput {
  std::string identifier;

  static constexpr auto json() {
    return record("ForgotPasswordInput", field("identifier", &ForgotPasswordInput::identifier));
  }
};

struct ForgotPasswordResult {
  bool requested = false;
  std::optional<std::string> reset_token;
  std::optional<std::int64_t> expires_in_minutes;

  static constexpr auto json() {
    using R = ForgotPasswordResult;
    return record("ForgotPasswordResult", field("requested", &R::requested),
                  field("resetToken", &R::reset_token), field("expiresInMinutes", &R::expires_in_minutes))
        .allow_short_arrays();
  }
};

}  // namespace pos::auth
