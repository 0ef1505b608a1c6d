#include <set>

#include "activity/delivery/courier.h"
#include "activity/delivery/queue.h"
#include "activity/delivery/steps.h"
#include "activity/left_behind.h"
#include "base/text.h"
#include "journal/sale_ledger.h"

namespace pos::activity {
namespace {

constexpr int kMaxAttempts = 100;

// The request body; none while the event is a printout of a sale that the cloud does not know yet.
std::optional<Json> upload_form(db::Connection& db, const PendingEvent& pending) {
  const auto event = load_event(db, pending, "Saved activity invalid.");
  auto body = Json::object({{"sequence", pending.sequence}});
  for (const auto* key : {"eventId", "sessionId", "kind", "occurredAt", "merchantId", "cashierUserId",
                          "registerId", "basket", "reason", "saleId"}) {
    if (!event[key].is_null()) body.set(key, event[key]);
  }
  if (is_one_of(event["kind"].text(), {"PRINT", "REPRINT"})) {
    const auto server_id = journal::synced_sale_server_id(db, event["saleId"].text());
    if (!server_id) return std::nullopt;
    body.set("kind", "REPRINT");
    body.set("saleId", *server_id);
  }
  return body;
}

// A session that holds in the cloud events that this counter never wrote went on elsewhere: this counter was
// put back from a backup, or its database lost what it wrote, and no cart that it holds can carry on its own.
void leave_carts_behind_if_gone_on(db::Connection& db, const PendingEvent& pending, std::int64_t expected) {
  const auto written = db.value<std::int64_t>(
      "SELECT MAX(d.sequence) FROM desktop_activity_delivery d JOIN desktop_activity_events e USING(event_id) "
      "WHERE e.session_id=?1",
      pending.session_id);
  if (expected - 1 <= written) return;
  leave_session_behind(db, pending.session_id);
  leave_carts_behind(db);
}

// Moves all that the session has waiting by one amount, so that the next pass sends what the cloud expects.
[[noreturn]] void adopt_cloud_sequence(db::Connection& db, const PendingEvent& pending,
                                       const Json& conflict) {
  const auto expected = conflict["expectedSequence"].as_int().value_or(0);
  require(expected >= 1, "Activity cursor missing.");
  leave_carts_behind_if_gone_on(db, pending, expected);
  db.run(
      "UPDATE desktop_activity_delivery SET sequence=sequence+?1 WHERE +acknowledged=0 "
      "AND event_id IN (SELECT event_id FROM desktop_activity_events WHERE session_id=?2)",
      expected - pending.sequence, pending.session_id);
  throw Error("Activity cursor updated. Saved events will retry.");
}

// The cloud takes an event only at the sequence it expects, and answers an event that it already holds with
// what it recorded then. A counter put back from a backup sends such an event again under the sequence it had
// in the backup, which a conflict may have moved before the cloud took it: it is delivered all the same.
bool is_recorded_sequence(const Json& sequence) {
  const auto number = sequence.as_int();
  return number && *number >= 1;
}

void acknowledge_activity_event(db::Connection& db, const PendingEvent& pending, const Json& reply) {
  const auto& recorded = reply["state"];
  require(reply["recorded"] == true && recorded["sessionId"] == pending.session_id &&
              recorded["cashierId"] == pending.owner.actor_id &&
              recorded["registerId"] == pending.owner.register_id &&
              is_recorded_sequence(recorded["sequence"]),
          "Activity acknowledgement does not match the saved event.");
  const auto changed = db.run(
      "UPDATE desktop_activity_delivery SET acknowledged=1,server_reply=?2 "
      "WHERE event_id=?1 AND sequence=?3 AND acknowledged=0",
      pending.event_id, reply.dump(), pending.sequence);
  require(changed == 1, "Activity acknowledgement changed. Retry synchronization.");
}

bool is_refusal(const auth::CashierReply& reply, const PendingEvent& pending, std::string_view code) {
  return reply.status == 409 && reply.body["code"] == code && reply.body["sessionId"] == pending.session_id;
}

// The cloud closed the session: its cart was sold, there or by a copy of this counter that went on from a
// backup. It will never take what the session has waiting, which keeps the cloud's refusal, and the cart goes
// on in a session of its own; so do the others that this counter started with, which that copy held too.
void leave_closed_session(db::Connection& db, const PendingEvent& pending, const Json& refusal) {
  auto transaction = db.begin_immediate();
  for (
      const auto& event_id : db.values<std::string>(
          "SELECT e.event_id FROM desktop_activity_events e JOIN desktop_activity_delivery d USING(event_id) "
          "WHERE e.session_id=?1 AND d.acknowledged=0 AND d.delivery_kind=?2",
          pending.session_id, kNormalDelivery)) {
    acknowledge_event(db, event_id, refusal);
  }
  leave_session_behind(db, pending.session_id);
  leave_carts_behind(db);
  transaction.commit();
}

// Whether the session is settled for good, and nothing more of it is to be sent.
bool upload_event(const AppState& state, db::Connection& db, const PendingEvent& pending, const Json& body) {
  const Courier courier(state, db, pending.owner);
  const auto bootstrap = courier.probe();
  require(body["kind"] != "RECOVER" || auth::has_activity_capability(bootstrap, "unsignedCartRecoveryV1"),
          "Server cart recovery audit support is not ready. Saved events remain queued.");

  auto reply = courier.call("POST", "/merchant/pos/activity/events", body);
  if (is_refusal(reply, pending, "CASHIER_ACTIVITY_SEQUENCE_CONFLICT"))
    adopt_cloud_sequence(db, pending, reply.body);
  if (is_refusal(reply, pending, "CASHIER_ACTIVITY_SESSION_CLOSED")) {
    leave_closed_session(db, pending, reply.body);
    return true;
  }
  acknowledge_activity_event(db, pending, accepted_body(std::move(reply)));
  return false;
}

}  // namespace

// Events that only wait cost no attempt, so however many there are, those behind them still go out.
void upload_activity_events(const AppState& state, db::Connection& db) {
  FirstFailure failure;
  std::set<std::string> skipped;  // a session that failed, or is settled for good
  int attempts = 0;
  for (const auto& pending : pending_events(db, kNormalDelivery)) {
    if (skipped.contains(pending.session_id) || waits_for_bridge(db, pending.session_id)) continue;
    const auto body = upload_form(db, pending);
    if (!body) continue;
    bool settled = false;
    if (!failure.attempt([&] { settled = upload_event(state, db, pending, *body); }) || settled) {
      skipped.insert(pending.session_id);
    }
    if (++attempts == kMaxAttempts || failure.cloud_is_unreachable()) break;
  }
  failure.throw_if_any();
}

}  // namespace pos::activity
