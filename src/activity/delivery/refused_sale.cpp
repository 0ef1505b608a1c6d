/*
 * Tells a refusal over a closed activity session from other refusals, and gives the sold cart a
 * fresh session when that is the reason. The new session opens with one RECOVER event built from
 * the old session's last basket, and the refusal becomes the stored reply of the event whose id is
 * the sale id. Both writes must share the caller's transaction, or a sale could be recovered
 * without its old event being settled.
 */
#include "activity/delivery/refused_sale.h"

#include "activity/delivery/courier.h"
#include "activity/event_log.h"
#include "base/uuid.h"

namespace pos::activity {
namespace {

constexpr std::string_view kClosedActivity = "The sale's cashier activity is missing or closed";

// The sale id inside a RECOVER event marks a session that was started for this very sale, which
// keeps a second refusal from starting another.
bool is_recovery_of(db::Connection& db, std::string_view session, const std::string& sale_id) {
  return db.has_row(
      "SELECT 1 FROM desktop_activity_events WHERE session_id=?1 AND json_extract(payload,'$.kind')='RECOVER' "
      "AND json_extract(payload,'$.details.saleId')=?2",
      session, sale_id);
}

}  // namespace

bool refused_for_closed_activity(const api::ApiError& refusal, const Json& sale) {
  return refusal.status() == 409 && sale["activitySessionId"].is_string() &&
         refusal.message().starts_with(kClosedActivity);
}

std::optional<std::string> recover_refused_sale(db::Connection& db, const std::string& sale_id,
                                                const Json& sale, const Json& refusal) {
  const auto session = sale["activitySessionId"].as_string();
  if (!session || is_recovery_of(db, *session, sale_id)) return std::nullopt;
  const auto baseline = find_baseline(db, *session, "Original cashier activity invalid.");
  const auto register_id = baseline ? (*baseline)["registerId"].as_string() : std::nullopt;
  if (!register_id) return std::nullopt;

  const auto recovered = new_uuid();
  auto first = new_event("RECOVER", new_uuid(), recovered);
  first.set("basket", (*baseline)["basket"]);
  first.set("reason", "Sold cart recovered: the cloud had closed its activity session");
  first.set("details",
            Json::object({{"originalSessionId", *session}, {"action", "RECOVER"}, {"saleId", sale_id}}));
  // Register and actor come from the old session's baseline, so it does not matter who is signed
  // in now.
  append_activity_event(db, std::move(first), *register_id, kNormalDelivery, actor_of(*baseline));
  acknowledge_event(db, sale_id, refusal);
  return recovered;
}

}  // namespace pos::activity
