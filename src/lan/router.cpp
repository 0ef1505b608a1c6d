/*
 * Admits and serves the requests of the group's counters. A network request first passes
 * admit_coordinator_request, on its head alone, and then route_coordinator_request, which takes
 * the operation lock, checks the binding and dispatches by path. Pairing is the one path without a
 * token: it trades a one-time code for one, and the other paths turn the token into a Principal
 * that their handlers rely on. The coordinator's own requests enter at routing through
 * ask_coordinator.
 */
#include "lan/router.h"

#include <optional>

#include "base/bytes.h"
#include "base/time.h"
#include "coordinator/claims.h"
#include "coordinator/counter_sale.h"
#include "coordinator/stock.h"
#include "coordinator/store.h"
#include "lan/binding.h"
#include "lan/client.h"
#include "lan/pairing_guard.h"
#include "lan/sale_sessions.h"

namespace pos::lan {
namespace {

using coordinator::Principal;

// `served` was fixed when the service started or the caller read it, so it is compared with what
// the database holds now. A binding that was removed or replaced since then is refused.
void check_served_binding(db::Connection& db, const LanConfig& served) {
  const auto stored = required(read_lan_config(db), "Coordinator disabled");
  require(stored.is_host() && stored.scope == served.scope, "Coordinator binding changed");
  check_lan_access(db, served);
}

// An early look that changes nothing. The update in pair_counter repeats the same conditions and
// decides.
bool invitation_is_open(db::Connection& db, std::string_view code) {
  return db.has_row("SELECT 1 FROM lan_invitations WHERE code_hash=?1 AND used=0 AND expires_at>unixepoch()",
                    sha256_hex(code));
}

// Spending the code, registering the device and storing its token share one transaction, so a code
// is not used up without a token to show for it.
Json pair_counter(db::Connection& db, const LanConfig& served, const PairRequest& request) {
  require(request.scope == served.scope, "Merchant/store mismatch");
  check_store_register(db, served.scope.store_id, request.register_id);
  auto transaction = db.begin_immediate();
  const auto spent =
      db.run("UPDATE lan_invitations SET used=1 WHERE code_hash=?1 AND used=0 AND expires_at>unixepoch()",
             sha256_hex(request.code));
  // Of two requests with the same code, the second finds used=1, changes no row and is refused.
  require(spent == 1, "Pairing code expired or already used.");
  // A new token for the coordinator's own device would lock it out of its own stock.
  require(request.device_id != served.device_id, "DEVICE_REGISTER_CONFLICT");
  coordinator::register_coordinator_device(db, {served.scope, request.device_id, request.register_id});
  const std::string token = generate_lan_secret();
  store_token(db, request.device_id, token);
  transaction.commit();
  return Json::object({{"token", token}});
}

// The device and register come from the token's row, not from the request, so a counter can't act
// as another. Setting active to 0 ends a counter's access even while its token row remains.
Principal authenticate(db::Connection& db, const LanConfig& served, std::string_view token) {
  auto row = db.query(
      "SELECT d.device_id,d.register_id FROM coordinator_devices d JOIN lan_tokens t ON t.device_id=d.device_id "
      "WHERE t.token_hash=?1 AND d.active=1",
      sha256_hex(token));
  require(row.next(), "Counter is not paired or access was revoked");
  return {served.scope, row.text(0), row.text(1)};
}

Json handle_coordinator_sale(db::Connection& db, const Principal& principal, const pricing::SaleCall& call) {
  const auto outcome = coordinator::validate_counter_sale(db, db, principal, call, business_date());
  // A replay returns here, before claim_and_confirm_sale, so a repeated call does not claim stock
  // a second time.
  if (const auto* replay = std::get_if<coordinator::Replay>(&outcome)) return replay->reply;
  const auto& sale = std::get<coordinator::Sale>(outcome);
  coordinator::claim_and_confirm_sale(db, sale);
  return sale.canonical["reply"];
}

}  // namespace

void admit_coordinator_request(const AppState& app, const LanConfig& served, std::string_view path,
                               std::string_view token, std::string_view remote_address) {
  // A counter that wants to pair has no token yet, so it is limited by address instead, without
  // opening the database.
  if (path == "/pair") return admit_pairing_attempt(remote_address);
  auto db = db::open_db(app.db_path);
  authenticate(db, served, token);
}

Json route_coordinator_request(const AppState& app, const LanConfig& served, std::string_view path,
                               std::string_view token, const Json& body) {
  std::optional<PairRequest> pairing;
  if (path == "/pair") {
    pairing = from_json<PairRequest>(body);
    // Looked at before the database and the lock, so that guessed codes never keep the group's sales waiting.
    require(may_be_open_invitation(pairing->code), "Pairing code expired or already used.");
  }
  auto db = db::open_db(app.db_path);
  if (pairing) require(invitation_is_open(db, pairing->code), "Pairing code expired or already used.");
  // Held until the function returns, so checks and changes below run as one operation. A spent or
  // expired code was refused above without waiting for it.
  const auto operation =
      lock_coordinator_operation("Coordinator is processing another operation. Retry the same sale.");
  check_served_binding(db, served);
  if (pairing) return pair_counter(db, served, *pairing);

  // Needed again after admission: access may have been revoked since, and in-process requests were
  // never admitted.
  const Principal principal = authenticate(db, served, token);
  if (path == "/sale") return handle_coordinator_sale(db, principal, from_json<pricing::SaleCall>(body));
  if (path == "/sale/session") return record_moved_sale_session(db, principal, body);
  if (path == "/stock") return to_json(coordinator::list_available_coordinator_stock(db));
  require(path == "/health", "Unknown coordinator operation");
  return Json::object({{"authorityId", served.scope.authority_id}});
}

Json ask_coordinator(const AppState& app, const LanConfig& config, std::string_view path, const Json& body) {
  return config.is_host() ? route_coordinator_request(app, config, path, config.token, body)
                          : post_to_coordinator(app, config, path, body);
}

}  // namespace pos::lan
