/*
 * Logs what happens to a cart between edits, and moves it to a new session when another cashier or
 * register takes it over. Each path starts from the cart's `activitySessionId` and the baseline
 * found for that session, which supplies the basket and register to log. `record_cart_event`
 * continues a session, while `hand_over` closes one and opens the next. Both write through the
 * caller's connection, so their rows stand or fall with the caller's transaction.
 */
#include "activity/cart_events.h"

#include "activity/basket.h"
#include "activity/event_log.h"
#include "activity/left_behind.h"
#include "activity/projection.h"
#include "base/uuid.h"
#include "journal/runtime_record.h"
#include "journal/sale_ledger.h"

namespace pos::activity {
namespace {

// This text is also a marker: `record_cart_event` compares the reason with it to decide whether an
// abandoned cart keeps its basket.
constexpr std::string_view kOperatorLeft = "Operator left the counter";
constexpr std::string_view kNoCartActivity = "Original cart activity missing. Reopen the counter.";

// The join gives a row only if both registers exist and share a store, so an unknown register is
// refused with the same message.
void require_same_store(db::Connection& db, std::string_view first_register,
                        std::string_view second_register) {
  require(db.has_row("SELECT 1 FROM registers a JOIN registers b USING(store_id) WHERE a.id=?1 AND b.id=?2",
                     first_register, second_register),
          "Held sale belongs to another store.");
}

// Falls back to the baseline's basket when the session has no held one.
Json basket_when_held(db::Connection& db, const Json& baseline) {
  auto basket = first_held_basket(db, baseline["sessionId"].text());
  return basket.is_null() ? baseline["basket"] : basket;
}

// Ends the cart's session and begins one of the signed-in cashier's, whose id is returned. One request id
// ties the two events to the bridge that the cloud will be asked to confirm.
std::string hand_over(db::Connection& db, const Json& baseline, const std::string& register_id,
                      std::string_view action) {
  // The old session ends at the register where it was, and the new one begins at the caller's.
  // Both events are logged under the cashier who is signed in now.
  const auto old_register = required(baseline["registerId"].as_string(), "Original held counter missing.");
  require_same_store(db, old_register, register_id);
  const auto cashier = current_cashier(db);
  const auto& old_session = baseline["sessionId"].text();
  // This id is used four times: in the closing event's details, in its delivery, as the id of the
  // opening event and as the key of the bridge row. They must stay equal for the two sessions to
  // be matched.
  const auto request_id = new_uuid();
  auto new_session = new_uuid();

  auto last = new_event("TRANSFERRED", new_uuid(), old_session);
  last.set("details", Json::object({{"requestId", request_id}, {"sessionId", new_session}}));
  append_activity_event(db, last, old_register, bridge_delivery(request_id), cashier);

  const bool abandoned = action == "ABANDON";
  auto first = new_event(abandoned ? "ABANDON" : "RECOVER", request_id, new_session);
  // The opening event, like the bridge request below, takes the closing event's time, so the
  // handover has a single moment.
  first.set("occurredAt", last["occurredAt"]);
  first.set("basket", abandoned ? empty_basket() : baseline["basket"]);
  // Only "RESUME" carries a held basket; for the other actions the field is null.
  first.set("details",
            Json::object({{"originalSessionId", old_session},
                          {"action", action},
                          {"holdBasket", action == "RESUME" ? basket_when_held(db, baseline) : Json()}}));
  append_activity_event(db, std::move(first), register_id, kTransferDelivery, cashier);

  const auto request = Json::object({{"requestId", request_id},
                                     {"sessionId", new_session},
                                     {"registerId", register_id},
                                     {"occurredAt", last["occurredAt"]},
                                     {"action", action}});
  // The row names the signed-in cashier and their merchant, not the cart's former owner.
  db.run(
      "INSERT INTO desktop_activity_bridges(request_id,original_session,session_id,register_id,merchant_id,"
      "actor_id,payload) VALUES(?1,?2,?3,?4,?5,?6,?7)",
      request_id, old_session, new_session, register_id, cashier["merchantId"].text(), cashier["id"].text(),
      request.dump());
  return new_session;
}

// True only for a cart with lines whose session belongs to the signed-in cashier, was not left
// behind and has no COMPLETE event. The owner's register is not compared, so the cashier's own
// cart counts at any register.
bool is_own_unsold_cart(db::Connection& db, const Json& cart) {
  const auto session = cart["activitySessionId"].as_string();
  if (!journal::has_lines(cart) || !session) return false;
  const auto cashier = current_cashier(db);
  const auto owner = find_session_owner(db, session);
  return owner && cashier["id"] == owner->actor_id && !is_left_behind(db, session) &&
         !db.has_row(
             "SELECT 1 FROM desktop_activity_events WHERE session_id=?1 "
             "AND json_extract(payload,'$.kind')='COMPLETE'",
             session);
}

// Reads the cart and logs the event in one immediate transaction, so no other writer can change
// the cart in between. With no saved record it returns without writing.
void record_saved_cart_event(const AppState& state, std::string_view kind, std::string_view reason) {
  auto db = db::open_db(state.db_path);
  auto transaction = db.begin_immediate();
  const auto saved = db.find<std::string>("SELECT payload_json FROM runtime_state WHERE key='current'");
  if (!saved) return;
  const auto cart = parse_saved(*saved, "Saved cart needs recovery.")["currentSale"];
  if (is_own_unsold_cart(db, cart)) record_cart_event(db, cart, kind, reason);
  transaction.commit();
}

}  // namespace

// Does nothing for a cart without a session, but fails for one whose session has no baseline. The
// event goes to the register in the baseline, which need not be the one in use now.
void record_cart_event(db::Connection& db, const Json& cart, std::string_view kind,
                       std::optional<std::string_view> reason) {
  const auto session = cart["activitySessionId"].as_string();
  if (!session) return;
  const auto baseline =
      required(find_baseline(db, *session, "Saved cart activity invalid."), kNoCartActivity);
  const auto register_id = required(baseline["registerId"].as_string(), "Saved counter missing.");

  // A cart that is only left behind keeps its basket, so that it can be reopened.
  const bool emptied = kind == "ABANDON" && reason != kOperatorLeft;
  auto event = new_event(kind, new_uuid(), *session);
  // An absent reason also differs from the marker, so an ABANDON from `record_held_sale_activity`
  // logs an empty basket, while one from `activity_departure` keeps the last.
  event.set("basket", emptied ? empty_basket() : baseline["basket"]);
  event.set("reason", reason);
  append_current_cashier_event(db, std::move(event), register_id, kNormalDelivery);
}

// Chooses between continuing the session and handing it over. It continues only if cashier and
// register both match the baseline and the session was not left behind; otherwise `cart` is
// changed in place.
void record_held_sale_activity(db::Connection& db, Json& cart, const std::string& register_id,
                               std::string_view action) {
  const auto session = cart["activitySessionId"].as_string();
  if (!session) return;
  const auto cashier = current_cashier(db);
  const auto baseline = required(find_baseline(db, *session, "Held activity invalid."), kNoCartActivity);

  const bool is_own = baseline["actor"]["id"] == cashier["id"] && baseline["registerId"] == register_id;
  if (is_own && !is_left_behind(db, session)) {
    // `audit_cart` passes "RECOVER" on each edit of a cart with lines, so logging it here would
    // add an event to every edit of one's own cart.
    if (action != "RECOVER") record_cart_event(db, cart, action);
    return;
  }
  // A cart of its own cashier that was left behind (a copy put back) keeps its cashier, so a sale of it that
  // was refused for good, whose intent stays, does not lock the cart out of every edit.
  require(is_own || action != "RECOVER" || !journal::has_sale_intent(db, cart["attemptId"].as_string()),
          "Verify the original signed sale before changing its cashier.");
  // The cart gets its new session only after both events and the bridge row are written, so a
  // failure in `hand_over` leaves it with the old one.
  cart.set("activitySessionId", hand_over(db, baseline, register_id, action));
}

// Shares its checks with `activity_departure`: a colleague's cart, an empty one or one already
// completed is passed over without an error.
void activity_recover(const AppState& state) {
  record_saved_cart_event(state, "RECOVER", "Saved cart reopened");
}

void activity_departure(const AppState& state) {
  record_saved_cart_event(state, "ABANDON", kOperatorLeft);
}

}  // namespace pos::activity
