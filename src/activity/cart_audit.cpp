#include "activity/cart_audit.h"

#include <algorithm>

#include "activity/cart_events.h"
#include "activity/event_log.h"
#include "activity/left_behind.h"
#include "base/uuid.h"
#include "journal/pending_attempt.h"
#include "journal/runtime_record.h"
#include "journal/sale_ledger.h"

namespace pos::activity {
namespace {

using journal::has_lines;

constexpr std::string_view kSessionKey = "activitySessionId";

bool lines_match(const Json::Array& items, const Json::Array& lines) {
  return items.size() == lines.size() && std::ranges::all_of(items, [&](const Json& item) {
           return std::ranges::any_of(lines, [&](const Json& line) {
             return line["productId"] == item["productId"] && line["quantity"] == item["quantity"];
           });
         });
}

// A cart with lines but no events starts its session from the page's view of it before this edit.
void record_retained_cart(db::Connection& db, Json& cart, const std::optional<Json>& previous_basket,
                          const std::string& register_id) {
  require(!journal::has_sale_intent(db, cart["attemptId"].as_string()),
          "Verify the original signed sale before changing it.");
  const auto basket = required(previous_basket, "Reopen the counter to restore its retained cart activity.");
  require(basket["lines"].is_array(), "Retained cart activity missing.");
  require(lines_match(cart["items"].items(), basket["lines"].items()),
          "Retained cart changed before saving. Reopen POS.");

  if (!is_uuid(cart[kSessionKey].text())) cart.set(kSessionKey, new_uuid());
  auto event = new_event("BASKET", new_uuid(), cart[kSessionKey].text());
  event.set("basket", basket);
  event.set("reason", "Retained cart baseline; earlier actions were not recorded");
  append_current_cashier_event(db, std::move(event), register_id, kNormalDelivery);
}

// An emptied cart keeps its session, which the next cashier cannot write to, nor this counter once the
// session may have gone on elsewhere.
bool needs_a_session_of_its_own(db::Connection& db, const Json& cart, const std::string& register_id) {
  const auto session = cart[kSessionKey].as_string();
  const auto owner = find_session_owner(db, session);
  return (owner && *owner != owner_for(current_cashier(db), register_id)) || is_left_behind(db, session);
}

}  // namespace

Json audit_cart(const AppState& state, Json next, const Json& basket, std::uint64_t expected_revision,
                const std::string& event_id, const std::optional<Json>& previous_basket) {
  journal::check_cart_shape(next);
  if (!next[kSessionKey].is_string()) next.set(kSessionKey, new_uuid());

  auto db = db::open_db(state.db_path);
  auto transaction = db.begin_immediate();
  auto record =
      parse_saved(db.value<std::string>("SELECT payload_json FROM runtime_state WHERE key='current'"),
                  "Counter state needs recovery.");
  require(journal::revision_of(record) == expected_revision,
          "Counter state changed. Reopen it before editing.");
  require(!journal::read_mesh_attempt(db), "Verify the pending sale before changing it.");
  const auto register_id = required(record["registerSession"]["registerId"].as_string(),
                                    "Open the register before editing a sale.");
  const auto attempt = next["attemptId"].as_string();
  // A sale stored under the attempt's id, such as one that came back from the shop's log after the database
  // lost it, leaves that id to itself: anything else under it would be refused for good.
  if ((is_left_behind(db, attempt) && !journal::has_sale_intent(db, attempt)) || journal::was_sold(db, next))
    next.set("attemptId", new_uuid());

  // Reading gives an empty cart in place of one already sold, and does not store it.
  auto saved = journal::was_sold(db, record["currentSale"]) ? Json::object() : record["currentSale"];
  if (has_lines(saved)) {
    if (!find_session_owner(db, saved[kSessionKey].as_string())) {
      record_retained_cart(db, saved, previous_basket, register_id);
    }
    record_held_sale_activity(db, saved, register_id, "RECOVER");
    if (has_lines(next)) next.set(kSessionKey, saved[kSessionKey]);
  } else if (needs_a_session_of_its_own(db, next, register_id)) {
    next.set(kSessionKey, new_uuid());
  }

  const bool cleared = has_lines(saved) && next["items"] == Json::array();
  auto event =
      new_event(cleared ? "CLEAR" : "BASKET", event_id, (cleared ? saved : next)[kSessionKey].text());
  event.set("basket", basket);
  append_current_cashier_event(db, std::move(event), register_id, kNormalDelivery);

  record.set("currentSale", std::move(next));
  record.set("recoveryRevision", expected_revision + 1);
  journal::write_runtime_state_entry(db, journal::kCurrentRecord, record);
  transaction.commit();
  return record;
}

}  // namespace pos::activity
