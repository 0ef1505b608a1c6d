/*
 * Binds this PC to a counter group, as host or as peer, and issues the codes that bring the two
 * together. The host makes the group's identity, then gives out invitations with its scope, its
 * certificate and a fresh secret. A joining counter trusts that certificate from its first request
 * on and exchanges the secret for a token. Both store the binding only after their checks and
 * preparations, so an earlier failure leaves the PC unbound.
 */
#include "lan/pairing.h"

#include "base/bytes.h"
#include "base/text.h"
#include "base/uuid.h"
#include "coordinator/store.h"
#include "db/device.h"
#include "lan/binding.h"
#include "lan/client.h"
#include "lan/pairing_guard.h"
#include "lan/service.h"
#include "lan/stock_refresh.h"
#include "net/certificate.h"

namespace pos::lan {
namespace {

constexpr std::string_view kBusy = "Another coordinator operation is active";
// 16'000 characters of base64 decode to at most 12'000 bytes. The limit is checked before
// decoding.
constexpr std::size_t kMaxPairingCodeBytes = 16'000;

// An attempt that failed half-way has left its id in the store, which can never be bound to another.
std::string authority_id(db::Connection& db) {
  try {
    return db.value<std::string>("SELECT authority_id FROM coordinator_scope WHERE id=1");
  } catch (const db::DatabaseError&) {
    return new_uuid();
  }
}

LanConfig make_host_binding(db::Connection& db, const StoreContext& store, const std::string& register_id) {
  const coordinator::Scope scope{store.merchant_id, store.store_id, authority_id(db)};
  // Only the id is carried over from a failed attempt; certificate, key and token are made anew by
  // each call.
  const auto identity = net::generate_self_signed(scope.authority_id + ".local");
  return {.role = "host",
          .scope = scope,
          .certificate = identity.certificate_pem,
          .private_key = identity.private_key_pem,
          .device_id = db::ensure_device_id(db),
          .register_id = register_id,
          .token = generate_lan_secret()};
}

}  // namespace

void init_lan_tables(db::Connection& db) {
  db.execute(
      "CREATE TABLE IF NOT EXISTS lan_tokens(device_id TEXT PRIMARY KEY,token_hash TEXT NOT NULL);"
      "CREATE TABLE IF NOT EXISTS lan_invitations(code_hash TEXT PRIMARY KEY,expires_at INTEGER NOT NULL,"
      "used INTEGER NOT NULL DEFAULT 0);"
      "CREATE TABLE IF NOT EXISTS lan_cloud_state(request_id TEXT PRIMARY KEY,state TEXT NOT NULL,last_error TEXT);");
}

Invitation read_invitation(const std::string& pairing_code) {
  const auto text = required(base64_decode(trim(pairing_code)), "Invalid pairing code");
  // A repeated key is refused, so that a code with two certificates, say, cannot be read in two
  // ways.
  return from_json_text<Invitation>(text, Json::RepeatedKeys::kRefuse);
}

void host_lan_coordinator(const AppState& app, const std::string& register_id) {
  const auto operation = lock_coordinator_operation(kBusy);
  auto db = db::open_db(app.db_path);
  require_store_owner(db);
  ensure_no_open_cart(db);
  require(!read_lan_config(db), "This device already has a coordinator binding.");
  const auto store = read_store_context(db);
  check_store_register(db, store.store_id, register_id);
  require(!query_has_pending_sync(db), "Sync all pending local operations before enabling the coordinator.");

  const LanConfig config = make_host_binding(db, store, register_id);
  // These steps run ahead of the transaction. A failure in them may leave rows behind but no
  // binding, so the call can be repeated and takes up the stored authority id.
  coordinator::init_coordinator_store(db, config.scope);
  init_lan_tables(db);
  load_first_lan_stock(app, db, config);

  // The flag, the registered device, its token and the binding become visible together, so no
  // reader finds a host binding without its token's row.
  auto transaction = db.begin_immediate();
  db.run("UPDATE coordinator_scope SET initialized=1 WHERE id=1");
  coordinator::register_coordinator_device(db, {config.scope, config.device_id, register_id});
  store_token(db, config.device_id, config.token);
  store_lan_config(db, config);
  transaction.commit();
  // Comes after the commit, since other database connections see only committed rows.
  start_lan_host(app);
}

std::string invite_lan_counter(const AppState& app) {
  auto db = db::open_db(app.db_path);
  require_store_owner(db);
  const auto config = read_lan_config(db);
  require(config && config->is_host(), "This is not the coordinator");
  check_lan_access(db, *config);
  const Invitation invitation{config->scope, config->certificate, generate_lan_secret()};
  // Ten minutes by the database's clock, in seconds: a code made at 1'000 expires at 1'600.
  const auto expires_at = db.value<std::int64_t>("SELECT unixepoch()+600");
  db.run("INSERT INTO lan_invitations(code_hash,expires_at) VALUES(?1,?2)", sha256_hex(invitation.code),
         expires_at);
  note_open_invitation(sha256_hex(invitation.code), expires_at);
  return base64_encode(to_json_text(invitation));
}

void join_lan_coordinator(const AppState& app, const std::string& pairing_code,
                          const std::string& register_id) {
  const auto operation = lock_coordinator_operation(kBusy);
  require(pairing_code.size() <= kMaxPairingCodeBytes, "Invalid pairing code");
  auto db = db::open_db(app.db_path);
  require_store_owner(db);
  require(!read_lan_config(db), "This POS is already paired.");
  ensure_no_open_cart(db);
  const Invitation invitation = read_invitation(pairing_code);
  require(!query_has_pending_sync(db), "Sync all pending local operations before pairing this counter.");
  require(is_uuid(invitation.scope.authority_id), "Invalid pairing code");

  LanConfig config{.role = "peer",
                   .scope = invitation.scope,
                   .certificate = invitation.certificate,
                   .device_id = db::ensure_device_id(db),
                   .register_id = register_id};
  // Before anything is sent, the signed-in store must be the invitation's. The config has no token
  // yet; the reply brings it.
  check_lan_access(db, config);
  check_store_register(db, config.scope.store_id, register_id);
  const PairRequest request{invitation.code, config.device_id, register_id, config.scope};
  const Json reply = post_to_coordinator(app, config, "/pair", to_json(request));
  config.token = required(reply["token"].as_string(), "Missing pairing credential");
  // Comes last, so that a refused or unanswered pairing leaves this PC unbound and free to try
  // again.
  store_lan_config(db, config);
}

}  // namespace pos::lan
