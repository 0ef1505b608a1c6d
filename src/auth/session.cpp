#include "auth/session.h"

namespace pos::auth {
namespace {

// Anything but a list of texts grants nothing.
std::vector<std::string> read_permissions(std::string_view text) {
  try {
    return from_json_text<std::vector<std::string>>(text);
  } catch (const JsonError&) {
    return {};
  }
}

}  // namespace

std::optional<AuthSessionState> read_session(db::Connection& db) {
  auto row = db.query(R"(
      SELECT user_id, merchant_id, merchant_type, merchant_slug, membership_id, membership_kind,
             display_name, email, phone_e164, permissions_json, must_change_password,
             verifier_hash IS NOT NULL, last_live_login_at, last_offline_login_at, live_rejected_at,
             install_locked_at, updated_at
      FROM auth_session WHERE id='current')");
  if (!row.next()) return std::nullopt;
  AuthSessionState session;
  session.user_id = row.optional_text(0);
  session.merchant_id = row.optional_text(1);
  session.merchant_type = row.optional_text(2);
  session.merchant_slug = row.optional_text(3);
  session.membership_id = row.optional_text(4);
  session.membership_kind = row.optional_text(5);
  session.display_name = row.optional_text(6);
  session.email = row.optional_text(7);
  session.phone_e164 = row.optional_text(8);
  session.permissions = read_permissions(row.text(9));
  session.must_change_password = row.boolean(10);
  session.has_offline_verifier = row.boolean(11);
  session.last_live_login_at = row.optional_text(12);
  session.last_offline_login_at = row.optional_text(13);
  session.live_rejected_at = row.optional_text(14);
  session.install_locked_at = row.optional_text(15);
  session.updated_at = row.optional_text(16);
  return session;
}

std::optional<AuthSessionState> read_auth_session(const AppState& state) {
  auto db = db::open_db(state.db_path);
  return read_session(db);
}

std::string signed_in_merchant_id(db::Connection& db) {
  return db.value<std::string>("SELECT merchant_id FROM auth_session WHERE id='current'");
}

std::string signed_in_user_id(db::Connection& db) {
  return db.value<std::string>("SELECT user_id FROM auth_session WHERE id='current'");
}

void store_auth_session_metadata(const AppState& state, const StoreSessionMetadataInput& input) {
  auto db = db::open_db(state.db_path);
  auto transaction = db.begin_immediate();
  if (input.merchant_id) check_merchant_install_lock(db, *input.merchant_id);
  db.run("INSERT OR IGNORE INTO auth_session(id) VALUES('current')");
  db.run(R"(
      UPDATE auth_session
      SET user_id=COALESCE(?1,user_id), merchant_id=COALESCE(?2,merchant_id),
          merchant_type=COALESCE(?3,merchant_type), merchant_slug=COALESCE(?4,merchant_slug),
          membership_id=COALESCE(?5,membership_id), membership_kind=COALESCE(?6,membership_kind),
          display_name=COALESCE(?7,display_name), email=COALESCE(?8,email),
          phone_e164=COALESCE(?9,phone_e164), permissions_json=?10, must_change_password=?11,
          updated_at=CURRENT_TIMESTAMP
      WHERE id='current')",
         input.user_id, input.merchant_id, input.merchant_type, input.merchant_slug, input.membership_id,
         input.membership_kind, input.display_name, input.email, input.phone_e164,
         to_json_text(input.permissions), input.must_change_password);
  transaction.commit();
}

void check_merchant_install_lock(db::Connection& db, std::string_view merchant_id) {
  const auto holder =
      db.find_non_null<std::string>("SELECT merchant_id FROM auth_session WHERE id='current'");
  require(
      !holder || holder == kDemoMerchantId || holder == merchant_id,
      "MERCHANT_DEVICE_LOCKED: This POS is already in use by another merchant. Sign in with that merchant's account, or perform Factory Reset to set up this POS for a different merchant.");
}

}  // namespace pos::auth
