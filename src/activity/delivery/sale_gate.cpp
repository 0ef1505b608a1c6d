/*
 * Keeps a sale and its cashier activity in step on both sides of the upload. Before it, the
 * waiting activity is delivered and the sale is held until its own session has nothing left to
 * send. After it, the cloud's record of the sale is compared with the local session, and only a
 * full match acknowledges the completion events. Refunds use the same log to find the cashier in
 * whose name they go out.
 */
#include "activity/delivery/sale_gate.h"

#include "activity/delivery/courier.h"
#include "activity/delivery/pass.h"
#include "activity/delivery/queue.h"
#include "activity/left_behind.h"

namespace pos::activity {
namespace {

constexpr std::string_view kNotDelivered =
    "Original cashier activity must synchronize before the completed receipt uploads.";

}  // namespace

void ensure_sale_activity_delivered(const AppState& state, const Json& sale) {
  const auto session = sale["activitySessionId"].as_string();
  if (!session) return;
  // A failure that concerns other sessions does not hold this sale back.
  FirstFailure delivery;
  delivery.attempt([&] { deliver_cashier_activity(state); });

  auto db = db::open_db(state.db_path);
  const auto owner = find_session_owner(db, session);
  // Asks about this session alone. One without stored events has no owner and is held back as
  // well.
  if (!owner || has_pending_normal_events(db, *session) || waits_for_bridge(db, *session)) {
    // An error from the delivery explains more than the general message, so it is thrown first if
    // there is one.
    delivery.throw_if_any();
    throw Error(kNotDelivered);
  }
  Courier(state, db, *owner).probe();
}

// The text that refused_for_closed_activity looks for also contains this phrase, so both functions
// can be true for one refusal. Ask the other one first where the two cases need different
// handling.
bool awaits_sale_activity(const api::ApiError& refusal, const Json& sale) {
  return refusal.status() == 409 && sale["activitySessionId"].as_string() &&
         refusal.message().find("cashier activity") != std::string::npos;
}

void acknowledge_sale_activity(const AppState& state, const Json& sale, std::string_view cloud_sale_id) {
  const auto session = sale["activitySessionId"].as_string();
  if (!session) return;
  auto db = db::open_db(state.db_path);
  const auto owner = required(find_session_owner(db, session), kNotDelivered);

  const auto reply = Courier(state, db, owner).send("GET", activity_path("sale/", cloud_sale_id));
  const auto& recorded = reply["state"];
  // A session that went on elsewhere, as a counter put back from a backup finds: the copy that went on may
  // have sold this very sale in a session of its own, which this counter never heard of.
  const bool in_its_session =
      recorded["sessionId"] == *session || (recorded["sessionId"].is_string() && is_left_behind(db, session));
  // Even when another session is accepted, sale, cashier, register and status must still match the
  // local owner.
  require(in_its_session && recorded["saleId"] == cloud_sale_id && recorded["cashierId"] == owner.actor_id &&
              recorded["registerId"] == owner.register_id && recorded["status"] == "COMPLETED",
          "Completed receipt activity could not be verified. Saved delivery remains pending.");
  for (const auto& event_id :
       db.values<std::string>("SELECT event_id FROM desktop_activity_events WHERE session_id=?1 "
                              "AND json_extract(payload,'$.kind')='COMPLETE'",
                              session)) {
    acknowledge_event(db, event_id, reply);
  }
}

std::optional<std::string> load_refund_activity_authorization(const AppState& state,
                                                              std::string_view refund_id) {
  auto db = db::open_db(state.db_path);
  // The refund id is the id of its event, so no separate link between the two is needed.
  const auto event = find_event(db, refund_id, "Original financial activity invalid.");
  if (!event) return std::nullopt;
  const auto register_id = required((*event)["registerId"].as_string(), "Original counter missing.");
  // The token is that of the cashier who wrote the event, at the register stored in it, and not
  // that of the current user.
  return auth::original_cashier_token(state, actor_of(*event), register_id);
}

}  // namespace pos::activity
