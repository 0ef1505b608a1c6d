#include "auth/saved_login.h"

#include "auth/session.h"
#include "auth/token_store.h"
#include "auth/verifier.h"
#include "base/text.h"
#include "platform/secrets.h"
#include "platform/system.h"

namespace pos::auth {
namespace {

constexpr std::string_view kNoVerifier = "No offline login verifier is saved. First login must be live.";

std::string dialled_characters(std::string_view text) {
  std::string kept(text);
  std::erase_if(kept, [](char c) { return c != '+' && (c < '0' || c > '9'); });
  return kept;
}

bool is_same_phone(std::string_view saved, std::string_view typed) {
  return saved.find_first_of("0123456789") != saved.npos &&
         dialled_characters(saved) == dialled_characters(typed);
}

std::optional<AuthSessionState> readable_session(db::Connection& db) {
  try {
    return read_session(db);
  } catch (const db::DatabaseError&) {
    return std::nullopt;
  }
}

void check_may_enter(const AuthSessionState& session, std::string_view identifier) {
  require(!session.live_rejected_at,
          "Latest live login rejected credentials; reconnect and sign in with the current password.");
  check_saved_cashier_identity(identifier, session.email, session.phone_e164);
}

MerchantUser saved_user(const AuthSessionState& session, const char* default_name) {
  return {.id = session.user_id.value_or(""),
          .email = session.email.value_or(""),
          .phone_e164 = session.phone_e164,
          .display_name = session.display_name.value_or(default_name),
          .merchant_id = session.merchant_id.value_or(""),
          .membership_id = session.membership_id.value_or(""),
          .membership_kind = session.membership_kind.value_or("STAFF"),
          .permissions = session.permissions,
          .must_change_password = session.must_change_password};
}

void record_offline_login(db::Connection& db) {
  db.run(
      "UPDATE auth_session SET last_offline_login_at=CURRENT_TIMESTAMP,updated_at=CURRENT_TIMESTAMP WHERE id='current'");
}

std::string restore_password(const db::Blob& saved) {
  std::string password;
  try {
    password = platform::unprotect_secret(saved.bytes);
  } catch (const Error&) {
    throw Error("Saved password cannot be restored on this " + std::string(platform::kPlatformName) +
                " account. Enter it again and remember this device.");
  }
  require(is_valid_utf8(password), "Saved password could not be restored. Enter it again.");
  return password;
}

}  // namespace

void check_saved_cashier_identity(std::string_view identifier, const std::optional<std::string>& email,
                                  const std::optional<std::string>& phone) {
  const auto typed = unicode_lower(trim(identifier));
  require(!typed.empty(), "Enter the saved cashier email or phone for offline login.");
  require(
      (email && ascii_lower(trim(*email)) == typed) || (phone && is_same_phone(*phone, typed)),
      "This POS is locked to a different saved cashier for offline login. Use the saved cashier account, or sign in online with this store's merchant account.");
}

LoginResult login_offline(const AppState& state, const LoginInput& input) {
  auto db = db::open_db(state.db_path);
  const auto session = required(readable_session(db), kNoVerifier);
  check_may_enter(session, input.identifier);
  const auto verifier =
      db.find_non_null<std::string>("SELECT verifier_hash FROM auth_session WHERE id='current'");
  check_offline_verifier(required(verifier, kNoVerifier), input.password);
  record_offline_login(db);

  auto user = saved_user(session, "Offline cashier");
  user.status = "OFFLINE";
  user.membership_status = "OFFLINE_VERIFIED";
  return LoginResult::without_cloud(std::move(user));
}

LoginResult continue_saved_login(const AppState& state, const std::string& identifier) {
  const auto guard = db::enter_maintenance_gate();
  auto db = db::open_db(state.db_path);
  const auto session =
      required(readable_session(db),
               "No remembered device login is saved. Sign in once with Remember this device checked.");
  require(
      session.has_offline_verifier,
      "Remember this device is not enabled. Sign in with password and keep Remember this device checked.");
  check_may_enter(session, identifier);
  require(!session.must_change_password,
          "Sign in with your current password to continue the required password change.");
  {
    const std::lock_guard lock(session_token_lock());
    cache_tokens(state, read_session_tokens(db));
  }
  record_offline_login(db);

  auto user = saved_user(session, "Remembered cashier");
  user.status = user.membership_status = "REMEMBERED_DEVICE";
  user.merchant_type = session.merchant_type;
  user.merchant_slug = session.merchant_slug;
  return LoginResult::without_cloud(std::move(user));
}

std::optional<std::string> read_remembered_password(const AppState& state, const std::string& identifier) {
  const auto guard = db::enter_maintenance_gate();
  auto db = db::open_db(state.db_path);
  auto row = db.query(R"(
      SELECT email, phone_e164, remembered_password FROM auth_session
      WHERE id='current' AND remembered_password IS NOT NULL AND verifier_hash IS NOT NULL
        AND live_rejected_at IS NULL AND must_change_password=0)");
  if (!row.next()) return std::nullopt;
  check_saved_cashier_identity(identifier, row.optional_text(0), row.optional_text(1));
  return restore_password(row.get<db::Blob>(2));
}

}  // namespace pos::auth
