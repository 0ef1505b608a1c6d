/*
 * Calls the cloud under the merchant and cashier ids of a saved session, and records what the
 * cloud answered. `call` hands back any reply, while `send` passes it through `accepted_body`,
 * which throws unless it was accepted; the capability and identity checks build on `send`. The
 * acknowledging functions write only to the local database, so callers check a reply before they
 * pass it on.
 */
#include "activity/delivery/courier.h"

#include <fmt/core.h>

#include "auth/tokens.h"

namespace pos::activity {

auth::CashierReply Courier::call(std::string_view method, std::string_view path, const Json& body) const {
  return auth::call_api_as_cashier(state_, db_, {owner_.merchant_id, owner_.actor_id}, method, path, body);
}

Json Courier::send(std::string_view method, std::string_view path, const Json& body) const {
  return accepted_body(call(method, path, body));
}

Json Courier::probe() const {
  return auth::probe_activity_capabilities(state_, db_, {owner_.merchant_id, owner_.actor_id},
                                           owner_.register_id);
}

// Fetches the store's bootstrap anew on each call, so a capability that the cloud gains later is
// noticed without a restart.
void Courier::require_capability(std::string_view flag, std::string_view not_ready) const {
  const auto store_id =
      db_.value<std::string>("SELECT store_id FROM registers WHERE id=?1", owner_.register_id);
  require(auth::has_activity_capability(send("GET", auth::bootstrap_path(store_id)), flag), not_ready);
}

void Courier::verify_identity(std::string_view mismatch) const {
  const auto user = send("GET", "/merchant/auth/me")["user"];
  require(user["id"] == owner_.actor_id && user["merchantId"] == owner_.merchant_id, mismatch);
}

Json accepted_body(auth::CashierReply reply) {
  require(reply.ok(), "Server did not accept saved cashier activity. It remains queued.");
  return std::move(reply.body);
}

bool refused_for_good(const auth::CashierReply& reply) {
  return reply.status == 409;
}

// Only the id is encoded. An empty section with id `s1` and action `/review` gives
// `/merchant/pos/activity/s1/review`.
std::string activity_path(std::string_view section, std::string_view id, std::string_view action) {
  return fmt::format("/merchant/pos/activity/{}{}{}", section, api::percent_encode_bytes(id), action);
}

// A delivery already acknowledged keeps its first reply, and a repeated call changes nothing.
void acknowledge_event(db::Connection& db, std::string_view event_id, const Json& reply) {
  db.run(
      "UPDATE desktop_activity_delivery SET acknowledged=1,server_reply=?2 WHERE event_id=?1 AND acknowledged=0",
      event_id, reply.dump());
}

void acknowledge_delivery_kind(db::Connection& db, std::string_view delivery_kind, const Json& reply) {
  db.run(
      "UPDATE desktop_activity_delivery SET acknowledged=1,server_reply=?2 WHERE acknowledged=0 AND delivery_kind=?1",
      delivery_kind, reply.dump());
}

}  // namespace pos::activity
