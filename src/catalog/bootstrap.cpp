/*
 * Fetches the cloud's bootstrap reply and merchant profile and writes them to the local database.
 * A reply goes through one transaction: store first, then registers, then the active session,
 * which marks its register as in use. Everything stored is tied to the signed-in merchant, so a
 * reply or cache of another merchant is refused. Network requests are made without a database
 * connection of this code's own being open.
 */
#include "catalog/bootstrap.h"

#include "auth/login.h"
#include "auth/session.h"
#include "auth/tokens.h"
#include "base/text.h"
#include "catalog/store.h"
#include "db/device.h"

namespace pos::catalog {
namespace {

// A missing merchant, in the cache or in the reply, counts as a match; only a different one is
// refused. That lets a store be saved for the first time.
void check_store_owner(db::Connection& db, const Json& store, const std::string& merchant_id) {
  const auto cached = db.find_non_null<std::string>(
      "SELECT merchant_id FROM store_settings WHERE store_id=?1", store["id"].text());
  require(cached.value_or(merchant_id) == merchant_id &&
              store["merchantId"].as_string().value_or(merchant_id) == merchant_id,
          "Store cache belongs to another merchant. Recover saved data before resetting POS.");
}

void store_contract(db::Connection& db, const std::string& store_id, const std::string& merchant_id,
                    const Json& contract) {
  // Throwing here leaves the caller's transaction uncommitted, so the previous contract stays in
  // force.
  require(contract["enabled"].is_bool(),
          "Store capability configuration is invalid. Sync again; saved configuration was preserved.");
  db.run(R"(INSERT INTO pharmacy_config(store_id,merchant_id,payload_json) VALUES(?1,?2,?3)
            ON CONFLICT(store_id) DO UPDATE SET merchant_id=?2, payload_json=?3)",
         store_id, merchant_id, contract.dump());
}

void store_settings(db::Connection& db, const Json& store, const std::string& merchant_id,
                    const Json& receipt) {
  const auto settings = Json::object({{"address", store["address"].as_string()},
                                      {"name", store["name"].as_string()},
                                      {"phone", store["phone"].as_string()},
                                      {"storeId", store["id"]}});
  // The update time is the store's own or, failing that, the receipt settings'.
  // `excluded.updated_at` reuses the value already chosen for the insert.
  db.run(R"(
      INSERT INTO store_settings(store_id,merchant_id,settings_json,receipt_json,updated_at,synced_at)
      VALUES(?1,?2,?3,?4,COALESCE(?5,?6),CURRENT_TIMESTAMP)
      ON CONFLICT(store_id) DO UPDATE
      SET merchant_id=?2, settings_json=?3, receipt_json=?4, updated_at=excluded.updated_at,
          synced_at=CURRENT_TIMESTAMP)",
         store["id"].text(), merchant_id, settings.dump(), receipt.dump(), store["updatedAt"].as_string(),
         receipt["updatedAt"].as_string());
}

// The owner is checked before the first write. A reply without a contract leaves the stored one
// alone, whereas one without receipt settings replaces the stored ones with an empty object.
void store_the_store(db::Connection& db, const Json& bootstrap) {
  const auto& store = bootstrap["store"];
  const auto& store_id = store["id"].text();
  require(!is_blank(store_id), "Store configuration is incomplete. Sync again before billing.");
  const auto merchant_id = auth::signed_in_merchant_id(db);
  check_store_owner(db, store, merchant_id);
  if (const auto* contract = bootstrap.find("pharmacy")) store_contract(db, store_id, merchant_id, *contract);
  const auto* receipt = bootstrap.find("receiptSettings");
  store_settings(db, store, merchant_id, receipt ? *receipt : Json::object());
  if (const auto device_id = db::read_device_setting(db, "deviceId"))
    bind_device_to_store(db, *device_id, store_id);
}

void store_register(db::Connection& db, const Json& entry) {
  if (entry["id"].text().empty()) return;
  upsert_register(db, entry["id"].text(), entry["storeId"].as_string(), entry, {});
}

// Does nothing without an active session. It must run after the registers are stored, because
// storing one overwrites its session and status with those of its own entry.
void mark_register_in_use(db::Connection& db, const Json& session) {
  if (session["id"].text().empty()) return;
  db.run(R"(UPDATE registers
            SET current_session_id=?1, status='IN_USE', updated_at=COALESCE(updated_at,CURRENT_TIMESTAMP)
            WHERE id=?2)",
         session["id"].text(), session["registerId"].text());
}

// Makes a single attempt with the given token; renewing it is left to the caller. The request
// finishes before the database is opened.
void pull_once(const AppState& state, const std::string& token) {
  const auto bootstrap = api::get_json(state, auth::bootstrap_path(), token);
  auto db = db::open_db(state.db_path);
  store_pos_bootstrap(db, bootstrap);
}

}  // namespace

// Overwrites the whole register, so a field missing from `entry` replaces the stored value with
// NULL or a default. The version is the exception: without one in the revision, the stored version
// is kept, or zero for a new register. A missing status follows the deletion mark.
void upsert_register(db::Connection& db, std::string_view id, const std::optional<std::string>& store_id,
                     const Json& entry, CloudRevision revision) {
  db.run(R"(
      INSERT INTO registers(id,store_id,name,status,device_id,current_session_id,updated_at,server_version,
                            sync_status,deleted)
      VALUES(?1,?2,?3,?4,?5,?6,?7,COALESCE(?8,0),'SYNCED',?9)
      ON CONFLICT(id) DO UPDATE
      SET store_id=?2, name=?3, status=?4, device_id=?5, current_session_id=?6, updated_at=?7,
          server_version=COALESCE(?8,server_version), sync_status='SYNCED', deleted=?9)",
         id, store_id, entry["name"].as_string().value_or("Register"),
         entry["status"].as_string().value_or(revision.deleted ? "DISABLED" : "AVAILABLE"),
         entry["deviceId"].as_string(), entry["currentSessionId"].as_string(), entry["updatedAt"].as_string(),
         revision.version, revision.deleted);
}

void store_pos_bootstrap(db::Connection& db, const Json& bootstrap) {
  // Takes SQLite's write lock at once, so another writer cannot slip in between the owner check
  // and the writes.
  auto transaction = db.begin_immediate();
  if (bootstrap["store"].is_object()) store_the_store(db, bootstrap);
  for (const auto& entry : bootstrap["registers"].items()) store_register(db, entry);
  mark_register_in_use(db, bootstrap["activeSession"]);
  transaction.commit();
}

void pull_pos_bootstrap(const AppState& state, std::string& token) {
  // The lambda holds `token` by reference, so the second attempt uses the renewed one.
  auth::with_token_refresh(state, token, auth::kOn401Or403, [&] { pull_once(state, token); });
}

void refresh_bootstrap(const AppState& state) {
  auto token = auth::read_access_token(state);
  pull_pos_bootstrap(state, token);
}

// Holds the maintenance gate through both sign-in and pull. An offline or demo sign-in skips the
// pull. An `Error` from the pull is swallowed because the sign-in has already succeeded by then.
auth::LoginResult login_to_store(const AppState& state, const auth::LoginInput& input) {
  const auto guard = db::enter_maintenance_gate();
  auto result = auth::login(state, input);
  if (result.offline || result.user.merchant_id == auth::kDemoMerchantId) return result;
  try {
    pull_once(state, auth::read_access_token(state));
  } catch (const Error&) {
    // The first sync pulls it again.
  }
  return result;
}

std::string refresh_merchant_profile(const AppState& state) {
  // The lambda's scope closes the connection before the network request starts.
  const auto merchant_id = [&] {
    auto db = db::open_db(state.db_path);
    return auth::signed_in_merchant_id(db);
  }();
  auto token = auth::read_access_token(state);
  const auto profile = auth::get_json_with_token_refresh(state, "/merchant/store", token);
  require(profile["id"] == merchant_id, "Merchant profile belongs to another shop");
  auto type = trim(profile["merchantType"]["key"].text());
  require(!type.empty(), "Merchant type is not available");
  auto db = db::open_db(state.db_path);
  // The session may have changed hands during the request. Matching on the merchant read at the
  // start then updates no row, and the check below reports it instead of giving one merchant's
  // type to another.
  const auto changed = db.run(
      "UPDATE auth_session SET merchant_type=?1,updated_at=CURRENT_TIMESTAMP WHERE id='current' AND merchant_id=?2",
      type, merchant_id);
  require(changed == 1, "Merchant session changed; retry profile verification");
  return type;
}

}  // namespace pos::catalog
