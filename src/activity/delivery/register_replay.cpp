/*
 * Sends saved register openings and closings to the cloud, each in the name of the cashier stored
 * with it. Both kinds go through one loop that reads the unacknowledged requests of an action and
 * hands them to that action's replay function. A request is acknowledged only after the reply has
 * been matched with the saved data, and the events tied to it are acknowledged in the same
 * transaction. A closing may also be passed over without an error while sales or activity are
 * still on their way.
 */
#include "activity/amounts.h"
#include "activity/delivery/courier.h"
#include "activity/delivery/steps.h"
#include "activity/register_origin.h"
#include "api/url.h"

namespace pos::activity {
namespace {

struct RegisterRequest {
  std::string request_id;
  std::string session_id;
  SessionOwner cashier;
  std::string payload;
};

// A closing cannot wait for what will not go before it: the activity of an archived sale, a review that is
// queued behind that, or the review of a closing's own cash variance.
constexpr std::string_view kRegisterHasActivityOnItsWay = R"(
    WITH waiting AS NOT MATERIALIZED (
      SELECT e.rowid AS position,e.session_id,e.register_id,d.delivery_kind,
             EXISTS(SELECT 1 FROM sales WHERE id=json_extract(e.payload,'$.saleId')
                                          AND sync_state='ARCHIVED_UNSYNCED') AS archived
      FROM desktop_activity_delivery d JOIN desktop_activity_events e USING(event_id) WHERE d.acknowledged=0)
    SELECT 1 FROM waiting w
    WHERE w.register_id=?1 AND w.delivery_kind NOT LIKE 'REGISTER:%' AND NOT w.archived
      AND NOT (w.delivery_kind='REVIEW' AND EXISTS(
        SELECT 1 FROM waiting earlier
        WHERE earlier.session_id=w.session_id AND earlier.position<w.position
          AND (earlier.archived OR earlier.delivery_kind LIKE 'REGISTER:%:close'))))";

// Rows come in the order in which they were stored. They are copied into a vector, so no query is
// open while the replay updates the same table.
std::vector<RegisterRequest> pending_requests(db::Connection& db, std::string_view action) {
  std::vector<RegisterRequest> requests;
  for (
      const auto& row : db.query(
          "SELECT request_id,session_id,merchant_id,actor_id,register_id,payload FROM desktop_register_delivery "
          "WHERE acknowledged=0 AND action=?1 ORDER BY rowid",
          action)) {
    requests.push_back({row.text(0), row.text(1), {row.text(2), row.text(3), row.text(4)}, row.text(5)});
  }
  return requests;
}

void check_session_id(const RegisterRequest& request, const Json& reply) {
  // The session id may stand at the top of the reply or inside its session member; the top one is
  // used when it is a string.
  const auto& id = reply["id"].is_string() ? reply["id"] : reply["session"]["id"];
  require(id == request.session_id, "Register acknowledgement does not match the saved session.");
}

// The request and its events change together, so a stop in between cannot leave one settled and
// the other pending. The test for acknowledged=0 keeps a reply that is already stored.
void acknowledge_request(db::Connection& db, const RegisterRequest& request, const Json& reply) {
  auto transaction = db.begin_immediate();
  db.run(
      "UPDATE desktop_register_delivery SET acknowledged=1,reply=?2 WHERE request_id=?1 AND acknowledged=0",
      request.request_id, reply.dump());
  acknowledge_delivery_kind(db, register_delivery(request.request_id), reply);
  transaction.commit();
}

void replay_opening(const AppState& state, db::Connection& db, const RegisterRequest& request) {
  const auto body = parse_saved(request.payload, "Saved register opening request is invalid.");
  // The id in the body and the one in the row must agree before anything is recorded or sent,
  // since the reply is later checked against the row.
  require(body["clientSessionId"] == request.session_id,
          "Saved register request identity differs. Recovery remains pending.");
  const auto cash = required(body["openingCash"].as_double(), "Saved original opening cash is missing.");
  const RegisterOrigin origin{request.session_id, request.cashier, opening_cash_to_minor(cash)};
  // Recorded before the network is used, so the origin is kept even if the cloud cannot be reached
  // in this pass.
  record_register_origin(db, origin, "IMMUTABLE_OPEN_REQUEST");

  const Courier courier(state, db, request.cashier);
  // The returned bootstrap is not needed here. An error from this call or from the identity check
  // leaves the request unsent and pending.
  courier.probe();
  courier.verify_identity("Original register sign-in could not be verified. Saved activity remains pending.");
  const auto path =
      "/merchant/pos/registers/" + api::percent_encode_bytes(request.cashier.register_id) + "/start";
  const auto reply = courier.send("POST", path, body);
  // Two separate checks: the reply must fit the recorded origin, and it must name this session.
  // Either one throws before the acknowledgement.
  verify_register_acknowledgement(origin, reply);
  check_session_id(request, reply);
  acknowledge_request(db, request, reply);
}

// Sales are looked up by session, but activity by register, so events from another session at the
// same counter hold the closing back too. Archived sales do not, because waiting for them would
// block the closing for good.
bool closing_must_wait(db::Connection& db, const RegisterRequest& request) {
  return db.has_row(
             "SELECT 1 FROM sales WHERE session_id=?1 AND sync_state NOT IN ('SYNCED','ARCHIVED_UNSYNCED')",
             request.session_id) ||
         db.has_row(kRegisterHasActivityOnItsWay, request.cashier.register_id);
}

void replay_closing(const AppState& state, db::Connection& db, const RegisterRequest& request) {
  // Waiting is not a failure: the request stays unacknowledged and the next pass reads it again.
  if (closing_must_wait(db, request)) return;
  const Courier courier(state, db, request.cashier);
  courier.probe();
  const auto body = parse_saved(request.payload, "Register request needs recovery.");
  const auto path = "/merchant/pos/sessions/" + api::percent_encode_bytes(request.session_id) + "/close";
  const auto reply = courier.send("PATCH", path, body);
  check_session_id(request, reply);
  // The amounts are compared in minor units, so a different notation of the same sum in the reply
  // does not count as a mismatch.
  require(reply["status"] == "CLOSED" &&
              to_minor(decimal_of(reply["closingCash"])) == to_minor(body["closingCash"].as_double()),
          "Register closing acknowledgement does not match counted cash.");
  acknowledge_request(db, request, reply);
}

// Each request has its own attempt, so a failing register does not stop the others. The first
// failure is thrown after the last request.
void replay_register_deliveries(const AppState& state, db::Connection& db, std::string_view action,
                                auto replay) {
  FirstFailure failure;
  for (const auto& request : pending_requests(db, action)) {
    failure.attempt([&] { replay(state, db, request); });
  }
  failure.throw_if_any();
}

}  // namespace

void replay_register_openings(const AppState& state, db::Connection& db) {
  replay_register_deliveries(state, db, "OPEN", replay_opening);
}

void replay_register_closings(const AppState& state, db::Connection& db) {
  replay_register_deliveries(state, db, "CLOSE", replay_closing);
}

}  // namespace pos::activity
