// Cart hand-overs, refunds and owner reviews: the cloud must confirm something particular about each.
#include <cmath>

#include "activity/amounts.h"
#include "activity/delivery/courier.h"
#include "activity/delivery/queue.h"
#include "activity/delivery/refused_bridge.h"
#include "activity/delivery/steps.h"
#include "base/uuid.h"
#include "journal/runtime_record.h"

namespace pos::activity {
namespace {

// Caps the reviews sent in one pass. Those skipped because they wait for earlier events do not
// count towards it.
constexpr int kMaxReviews = 100;

// A hand-over that the cloud has not confirmed. `request_id` is also the event id of the new
// session's first event, and `payload` is the request body as it was saved.
struct Bridge {
  std::string request_id;
  std::string original_session;
  std::string session_id;
  SessionOwner owner;
  std::string payload;
};

// The capability the store must have before the request goes out, and the reply field that must
// then be true.
struct BridgeAction {
  std::string_view capability;
  std::string_view outcome;
};

// Any action other than ABANDON and RECOVER is treated as a resume, so a RESUME request needs
// `crossCashierHoldResumeV1` and a reply with `resumed` true.
BridgeAction bridge_action(std::string_view action) {
  if (action == "ABANDON") return {"crossCashierHoldAbandonV1", "abandoned"};
  if (action == "RECOVER") return {"crossCashierCartRecoverV1", "recovered"};
  return {"crossCashierHoldResumeV1", "resumed"};
}

// Reads the rows into a vector first, because replaying a bridge updates the same table while the
// caller loops.
std::vector<Bridge> pending_bridges(db::Connection& db) {
  std::vector<Bridge> bridges;
  for (const auto& row :
       db.query("SELECT request_id,original_session,session_id,merchant_id,actor_id,register_id,payload "
                "FROM desktop_activity_bridges WHERE acknowledged=0 ORDER BY rowid")) {
    bridges.push_back(
        {row.text(0), row.text(1), row.text(2), {row.text(3), row.text(4), row.text(5)}, row.text(6)});
  }
  return bridges;
}

// Posts the saved request to the original session as the cashier who made it. A refusal for good
// is settled locally and counts as success, so the pass goes on; any other failure throws and
// leaves the bridge queued.
void replay_bridge(const AppState& state, db::Connection& db, const Bridge& bridge) {
  const auto request = parse_saved(bridge.payload, "Saved held transfer invalid.");
  const auto action = request["action"].as_string().value_or("RESUME");
  const auto [capability, outcome] = bridge_action(action);
  const Courier courier(state, db, bridge.owner);
  courier.require_capability(capability,
                             "Server cart audit transfer support is not ready. Events remain queued.");

  auto answer = courier.call("POST", activity_path("", bridge.original_session, "/resume"), request);
  if (refused_for_good(answer)) return recover_refused_bridge(db, bridge.request_id, answer.body);
  const auto reply = accepted_body(std::move(answer));
  // Checked before anything is written: a reply about another cart, cashier or register must not
  // settle this bridge. The hand-over opens the new session, hence sequence 1.
  require(reply[outcome] == true && reply["version"] == 1 && reply["action"] == action &&
              reply["actorUserId"] == bridge.owner.actor_id && reply["registerId"] == request["registerId"] &&
              reply["requestId"] == bridge.request_id &&
              reply["originalSessionId"] == bridge.original_session &&
              reply["sessionId"] == bridge.session_id && reply["sequence"] == 1,
          "Cart transfer acknowledgement does not match saved operation.");

  // The bridge, the new session's first event and the original session's hand-over event change
  // together. Were the bridge alone marked, `pending_bridges` would no longer list it and the two
  // events would stay unacknowledged.
  auto transaction = db.begin_immediate();
  db.run("UPDATE desktop_activity_bridges SET acknowledged=1 WHERE request_id=?1", bridge.request_id);
  acknowledge_event(db, bridge.request_id, reply);
  acknowledge_delivery_kind(db, bridge_delivery(bridge.request_id), reply);
  transaction.commit();
}

// From the upload of the queued refund, or from the reply to one that was recorded online.
std::optional<std::string> cloud_refund_id(db::Connection& db, const std::string& refund_id) {
  // The newest synced upload wins. The unary plus keeps SQLite from choosing an index on
  // `sync_status` for this term.
  auto uploaded = db.find_non_null<std::string>(
      "SELECT server_id FROM sync_mutations WHERE entity_type='REFUND' AND entity_id=?1 "
      "AND +sync_status='SYNCED' ORDER BY rowid DESC LIMIT 1",
      refund_id);
  if (uploaded) return uploaded;
  const auto reply = journal::read_confirmed_refund(db, refund_id);
  // The recorded reply may carry the id under `refundId` or, failing that, under `id`.
  return reply[reply["refundId"].is_null() ? "id" : "refundId"].as_string();
}

// Without a cloud id the refund is looked up by the counter's own id, which needs a different
// capability and path.
Json fetch_refund_proof(const Courier& courier, const std::string& refund_id,
                        const std::optional<std::string>& cloud_id) {
  if (cloud_id) {
    courier.require_capability("refundReceiptV1",
                               "Server refund verification support is not ready. Audit remains queued.");
    return courier.send("GET", activity_path("refund/", *cloud_id));
  }
  courier.require_capability(
      "refundRequestReceiptV1",
      "Server refund request verification support is not ready. Audit remains queued.");
  return courier.send("GET", activity_path("refund-request/", refund_id));
}

// Compares in minor units. An amount that is not finite never reaches `to_minor`.
bool proves_amount(const Json& proof, const Json& event) {
  const auto amount = decimal_of(proof["amount"]);
  const auto minor = amount && std::isfinite(*amount) ? to_minor(amount) : std::nullopt;
  return minor == event["details"]["amountMinor"].as_int();
}

// The event id doubles as the refund's id and as its idempotency key, which ties the local refund,
// the event and the cloud's proof together.
void replay_refund_receipt(const AppState& state, db::Connection& db, const PendingEvent& pending) {
  const auto event = load_event(db, pending, "Saved refund activity invalid.");
  const auto cloud_sale_id =
      db.find_non_null<std::string>("SELECT server_id FROM sales WHERE id=?1", event["saleId"].as_string());
  // The proof is checked against the cloud's id of the sale, so without one the event stays queued
  // and no failure is reported.
  if (!cloud_sale_id) return;

  const auto cloud_id = cloud_refund_id(db, pending.event_id);
  const auto proof = fetch_refund_proof(Courier(state, db, pending.owner), pending.event_id, cloud_id);
  // The refund id is compared only when the counter already knew it; a proof found by request id
  // is tied to the refund by its idempotency key instead.
  require(proof["version"] == 1 && proof["recorded"] == true && is_uuid(proof["refundId"].text()) &&
              (!cloud_id || proof["refundId"] == *cloud_id) && proof["saleId"] == *cloud_sale_id &&
              proof["actorUserId"] == pending.owner.actor_id && proof["idempotencyKey"] == pending.event_id &&
              proves_amount(proof, event) && is_uuid(proof["eventId"].text()) &&
              integer_of(proof["sequence"]) >= 1,
          "Refund activity proof does not match the original operation. Audit remains queued.");
  acknowledge_event(db, pending.event_id, proof);
}

// Counts waiting events of every delivery kind, earlier reviews included. The check runs again for
// each review, so two reviews of one session can still go out in one pass: the first is
// acknowledged before the second is checked.
bool waits_for_earlier_events(db::Connection& db, const PendingEvent& pending) {
  return db.has_row(
      "SELECT 1 FROM desktop_activity_events e CROSS JOIN desktop_activity_delivery d USING(event_id) "
      "WHERE e.session_id=?1 AND e.rowid<?2 AND d.acknowledged=0",
      pending.session_id, pending.position);
}

void replay_review(const AppState& state, db::Connection& db, const PendingEvent& pending) {
  const auto review = load_event(db, pending, "Saved review invalid.");
  const Courier courier(state, db, pending.owner);
  courier.require_capability("ownerReviewReplayV1",
                             "Server owner-review support is not ready. Saved review remains queued.");
  const auto reply =
      courier.send("POST", activity_path("", pending.session_id, "/review"),
                   Json::object({{"reason", review["reason"]}, {"requestId", pending.event_id}}));
  require(reply["reviewed"] == true && reply["requestId"] == pending.event_id &&
              reply["sessionId"] == pending.session_id,
          "Owner review acknowledgement does not match the saved request.");
  acknowledge_event(db, pending.event_id, reply);
}

}  // namespace

// The original session's ordinary events must reach the cloud before the request that hands its
// cart over. The hand-over event itself has a bridge delivery kind, so it does not hold back its
// own bridge.
void replay_cart_bridges(const AppState& state, db::Connection& db) {
  for (const auto& bridge : pending_bridges(db)) {
    if (!has_pending_normal_events(db, bridge.original_session)) replay_bridge(state, db, bridge);
  }
}

// Asks for proof only once the refund itself is marked synced; until then its event is passed
// over.
void replay_refund_receipts(const AppState& state, db::Connection& db) {
  for (const auto& pending : pending_events(db, kRefundDelivery)) {
    if (db.has_row("SELECT 1 FROM returns_refunds WHERE id=?1 AND sync_state='SYNCED'", pending.event_id)) {
      replay_refund_receipt(state, db, pending);
    }
  }
}

// A review that fails ends the loop by its exception, and the ones behind it wait for a later
// pass.
void replay_owner_reviews(const AppState& state, db::Connection& db) {
  int sent = 0;
  for (const auto& pending : pending_events(db, kReviewDelivery)) {
    if (waits_for_earlier_events(db, pending)) continue;
    replay_review(state, db, pending);
    if (++sent == kMaxReviews) break;
  }
}

}  // namespace pos::activity
