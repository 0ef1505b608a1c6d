/*
 * Sends account changes to the cloud with the cached access token and copies the confirmed result
 * into the current auth_session row. Both changes hold the maintenance gate throughout and read
 * the signed-in user before the request, so that the later update can be tied to that same user. A
 * local write that fails after the cloud agreed gets its own message, because repeating the change
 * is then not the remedy. The forgotten-password request needs no session and touches no database.
 */
#include "auth/account.h"

#include "auth/session.h"
#include "auth/tokens.h"
#include "auth/verifier.h"
#include "base/text.h"
#include "platform/secrets.h"

namespace pos::auth {
namespace {

constexpr std::size_t kMaxNameLength = 200;

// A failure to protect the password gives no value instead of an error, so the password change
// goes ahead without a remembered copy.
std::optional<db::Blob> try_protect(std::string_view password) {
  try {
    return db::Blob{platform::protect_secret(password)};
  } catch (const Error&) {
    return std::nullopt;
  }
}

// The cloud has made the change already, and the operator must be told so if saving it here fails.
void save_confirmed_change(db::Connection& db, std::string_view failure, std::string_view sql,
                           const auto&... arguments) {
  try {
    db.run(sql, arguments...);
  } catch (const db::DatabaseError&) {
    throw Error(failure);
  }
}

}  // namespace

ForgotPasswordResult forgot_password(const AppState& state, const ForgotPasswordInput& input) {
  const auto identifier = trim(input.identifier);
  require(!identifier.empty(), "Email or phone number is required before requesting password reset.");
  return api::post_json<ForgotPasswordResult>(state, "/merchant/auth/forgot-password", std::nullopt,
                                              Json::object({{"identifier", identifier}}));
}

std::string update_account_profile(const AppState& state, const std::string& display_name) {
  const auto guard = db::enter_maintenance_gate();
  const auto name = trim(display_name);
  require(!name.empty() && char_count(name) <= kMaxNameLength, "Enter a name of up to 200 characters.");
  auto token = required(state.access_token_cache.get(), "Sign in online to update your profile.");
  auto db = db::open_db(state.db_path);
  const auto user_id = signed_in_user_id(db);

  // The lambda reads token by reference at each call, so a repeat after token was replaced sends
  // the new one.
  const auto reply = with_token_refresh(state, token, kOn401, [&] {
    return api::patch_json(state, "/merchant/auth/me", token, Json::object({{"displayName", name}}));
  });
  // Without this check a reply about another account could put its name on this session.
  require(reply["user"]["id"] == user_id, "Profile response did not match the signed-in account.");
  const auto& saved_name = reply["user"]["displayName"].text();
  require(!is_blank(saved_name), "Profile response did not include a name.");
  save_confirmed_change(
      db, "Profile was updated online. Sign in again to refresh this POS.",
      "UPDATE auth_session SET display_name=?1,updated_at=CURRENT_TIMESTAMP WHERE id='current' AND user_id=?2",
      saved_name, user_id);
  return saved_name;
}

void change_account_password(const AppState& state, const std::string& current_password,
                             const std::string& new_password) {
  const auto guard = db::enter_maintenance_gate();
  auto token = required(state.access_token_cache.get(), "Sign in online to change your password.");
  auto db = db::open_db(state.db_path);
  const auto user_id = signed_in_user_id(db);
  // A stored verifier is what marks the device as remembered. Without one, both values below stay
  // empty, so changing the password does not switch on offline sign-in.
  const bool remembered =
      db.value<bool>("SELECT verifier_hash IS NOT NULL FROM auth_session WHERE id='current'");
  // Hashing comes before the request, so if it fails, the cloud password is still the old one.
  const auto verifier = remembered ? std::optional(hash_offline_verifier(new_password)) : std::nullopt;
  const auto remembered_password = remembered ? try_protect(new_password) : std::nullopt;

  const auto body = Json::object({{"currentPassword", current_password}, {"newPassword", new_password}});
  const auto reply = post_json_with_token_refresh(state, "/merchant/auth/change-password", token, body);
  // Only a literal true counts; a reply without the field stops here and leaves the local row as
  // it was.
  require(reply["changed"] == true, "The server did not confirm the password change.");
  save_confirmed_change(db, "Password changed online. Sign in with the new password to refresh this POS.", R"(
      UPDATE auth_session
      SET verifier_hash=?1, remembered_password=?2, must_change_password=0, live_rejected_at=NULL,
          updated_at=CURRENT_TIMESTAMP
      WHERE id='current' AND user_id=?3)",
                        verifier, remembered_password, user_id);
}

}  // namespace pos::auth
