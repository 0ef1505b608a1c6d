#include "auth/login.h"

#include "api/request.h"
#include "auth/demo.h"
#include "auth/saved_login.h"
#include "auth/session.h"
#include "auth/token_store.h"
#include "auth/verifier.h"
#include "base/text.h"
#include "platform/secrets.h"
#include "platform/system.h"

namespace pos::auth {
namespace {

using api::ApiError;

std::optional<db::Blob> protect_remembered_password(const LoginInput& input, const MerchantUser& user) {
  if (!input.remember_device || user.must_change_password || input.password.empty()) return std::nullopt;
  try {
    return db::Blob{platform::protect_secret(input.password)};
  } catch (const Error&) {
    throw Error("Could not securely remember this password on this " + std::string(platform::kPlatformName) +
                " account. Try again or uncheck Remember this device.");
  }
}

void store_live_session(const AppState& state, const LoginInput& input, const LoginResponse& reply,
                        const std::optional<db::Blob>& remembered_password) {
  const auto& user = reply.user;
  const auto verifier =
      input.remember_device ? std::optional(hash_offline_verifier(input.password)) : std::nullopt;
  const std::lock_guard lock(session_token_lock());
  auto db = db::open_db(state.db_path);
  auto transaction = db.begin_immediate();
  check_merchant_install_lock(db, user.merchant_id);
  db.run("INSERT OR IGNORE INTO auth_session(id) VALUES('current')");
  db.run(R"(
      UPDATE auth_session
      SET user_id=?1, merchant_id=?2, merchant_type=COALESCE(?3,IIF(merchant_id=?2,merchant_type,NULL)),
          merchant_slug=?4, membership_id=?5, membership_kind=?6, display_name=?7, email=?8, phone_e164=?9,
          permissions_json=?10, must_change_password=?11, verifier_hash=?12, remembered_password=?13,
          last_live_login_at=CURRENT_TIMESTAMP, live_rejected_at=NULL,
          install_locked_at=COALESCE(install_locked_at,CURRENT_TIMESTAMP), updated_at=CURRENT_TIMESTAMP
      WHERE id='current')",
         user.id, user.merchant_id, user.merchant_type, user.merchant_slug, user.membership_id,
         user.membership_kind, user.display_name, user.email, user.phone_e164, to_json_text(user.permissions),
         user.must_change_password, verifier, remembered_password);
  write_session_tokens(db, {reply.access_token, reply.refresh_token});
  transaction.commit();
  cache_tokens(state, {reply.access_token, reply.refresh_token});
}

// This installation's refusal of a second merchant reads like the cloud's own.
void check_install_lock_as_cloud(const AppState& state, const MerchantUser& user) {
  auto db = db::open_db(state.db_path);
  try {
    check_merchant_install_lock(db, user.merchant_id);
  } catch (const Error& error) {
    throw ApiError::http(409, error.text());
  }
}

// Fails with nothing but ApiError.
LoginResult login_live(const AppState& state, const LoginInput& input) {
  const auto body = Json::object(
      {{"identifier", input.identifier}, {"password", input.password}, {"clientType", "desktop"}});
  const auto reply = api::post_json<LoginResponse>(state, "/merchant/auth/login", std::nullopt, body);
  try {
    check_install_lock_as_cloud(state, reply.user);
    store_live_session(state, input, reply, protect_remembered_password(input, reply.user));
  } catch (const ApiError&) {
    throw;
  } catch (const Error& error) {
    throw ApiError::decode(error.text());
  }
  return LoginResult::live(reply.user);
}

bool is_install_lock_refusal(const ApiError& error) {
  return error.status() == 409 &&
         contains_any(error.message(),
                      {"MERCHANT_DEVICE_LOCKED", "locked to merchant", "Refusing login for merchant"});
}

std::string_view without_lock_code(std::string_view message) {
  constexpr std::string_view kCode = "MERCHANT_DEVICE_LOCKED: ";
  return message.starts_with(kCode) ? message.substr(kCode.size()) : message;
}

void mark_live_login_rejected(const AppState& state) {
  db::open_db(state.db_path).run(R"(
      UPDATE auth_session
      SET live_rejected_at=CURRENT_TIMESTAMP, remembered_password=NULL, updated_at=CURRENT_TIMESTAMP
      WHERE id='current')");
}

}  // namespace

LoginResult login(const AppState& state, const LoginInput& input) {
  const auto guard = db::enter_maintenance_gate();
  if (const auto demo = demo_session(built_in_demo_settings(), input)) {
    store_live_session(state, input, *demo, std::nullopt);
    return LoginResult::live(demo->user);
  }
  try {
    return login_live(state, input);
  } catch (const ApiError& error) {
    if (is_install_lock_refusal(error)) throw Error(without_lock_code(error.message()));
    if (error.is_network()) return login_offline(state, input);
    if (error.status() != 400 && error.status() != 401 && error.status() != 403) throw;
  }
  mark_live_login_rejected(state);
  throw Error("Live login rejected these credentials. Offline verifier was not used.");
}

}  // namespace pos::auth
