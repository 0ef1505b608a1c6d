/*
 * Answers from the local database what still waits for the cloud and what holds it back. An event
 * and its delivery state live in two tables joined by event id, and a delivery waits while
 * `acknowledged` is 0. `CROSS JOIN` makes SQLite read the tables in the order written, so each
 * query starts from the side that narrows it.
 */
#include "activity/delivery/queue.h"

namespace pos::activity {

// The rows are copied out, so callers can acknowledge deliveries while they loop. The list is a
// snapshot: a sequence changed meanwhile shows only in the next call.
std::vector<PendingEvent> pending_events(db::Connection& db, std::string_view delivery_kind) {
  std::vector<PendingEvent> events;
  for (const auto& row :
       db.query("SELECT e.rowid,e.event_id,e.session_id,e.merchant_id,e.actor_id,e.register_id,d.sequence "
                "FROM desktop_activity_delivery d CROSS JOIN desktop_activity_events e USING(event_id) "
                "WHERE d.acknowledged=0 AND d.delivery_kind=?1 ORDER BY e.rowid",
                delivery_kind)) {
    events.push_back(
        {row.integer(0), row.text(1), row.text(2), {row.text(3), row.text(4), row.text(5)}, row.integer(6)});
  }
  return events;
}

Json load_event(db::Connection& db, const PendingEvent& pending, std::string_view invalid) {
  return required(find_event(db, pending.event_id, invalid), invalid);
}

bool has_pending_normal_events(db::Connection& db, std::string_view session_id) {
  return db.has_row(
      "SELECT 1 FROM desktop_activity_events e CROSS JOIN desktop_activity_delivery d USING(event_id) "
      "WHERE e.session_id=?1 AND d.acknowledged=0 AND d.delivery_kind='NORMAL'",
      session_id);
}

// A cashier is listed only while an event or a register delivery of theirs is unacknowledged. The
// name comes from their latest event, or is the actor id when there is none.
std::vector<std::string> cashiers_to_sign_in(db::Connection& db) {
  constexpr std::string_view kWaiting = R"(
      SELECT COALESCE((SELECT json_extract(e.payload,'$.actor.name') FROM desktop_activity_events e
                       WHERE e.merchant_id=n.merchant_id AND e.actor_id=n.actor_id ORDER BY e.rowid DESC LIMIT 1),
                      n.actor_id) AS name
      FROM desktop_activity_sign_in_needed n
      WHERE EXISTS(SELECT 1 FROM desktop_activity_events e CROSS JOIN desktop_activity_delivery d USING(event_id)
                   WHERE e.merchant_id=n.merchant_id AND e.actor_id=n.actor_id AND d.acknowledged=0)
         OR EXISTS(SELECT 1 FROM desktop_register_delivery r
                   WHERE r.merchant_id=n.merchant_id AND r.actor_id=n.actor_id AND r.acknowledged=0)
      ORDER BY name)";
  return db.values<std::string>(kWaiting);
}

bool waits_for_bridge(db::Connection& db, std::string_view session_id) {
  return db.has_row("SELECT 1 FROM desktop_activity_bridges WHERE session_id=?1 AND acknowledged=0",
                    session_id);
}

}  // namespace pos::activity
