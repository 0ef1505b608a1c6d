/*
 * Leaves two records in the caller's transaction for each opening or closing of a register: a
 * request row and an activity event. The request id links them, since the event's delivery kind is
 * built from it. An opening uses the session id itself as request id, and a closing adds ":close"
 * to it. save_request tells whether the row is new, and that answer decides whether the event is
 * appended, so a repeat adds nothing. The cash variance has its own check, which looks among the
 * stored events.
 */
#include "activity/register_events.h"

#include <cmath>

#include "activity/amounts.h"
#include "activity/register_origin.h"
#include "base/uuid.h"

namespace pos::activity {
namespace {

// Zero is a valid amount. Infinity would pass the comparison alone, so the finite check is needed
// as well.
void require_valid_cash(double cash) {
  require(std::isfinite(cash) && cash >= 0, "Enter a valid cash amount.");
}

// Returns true only when the row was inserted. A repeat with the same payload returns false and
// leaves the first row as it was, with the cashier it was saved under.
bool save_request(db::Connection& db, const std::string& request_id, const std::string& session_id,
                  const SessionOwner& cashier, std::string_view action, const Json& body) {
  // This text is both stored and compared on a repeat, so a change to the members of a body makes
  // requests that are already saved look like conflicts.
  const auto payload = body.dump();
  const auto stored =
      db.find<std::string>("SELECT payload FROM desktop_register_delivery WHERE request_id=?1", request_id);
  if (stored) {
    require(*stored == payload, "Register request already saved with different cash.");
    return false;
  }
  db.run(
      "INSERT INTO desktop_register_delivery(request_id,session_id,register_id,merchant_id,actor_id,action,payload) "
      "VALUES(?1,?2,?3,?4,?5,?6,?7)",
      request_id, session_id, cashier.register_id, cashier.merchant_id, cashier.actor_id, action, payload);
  return true;
}

// A register event is the only one of its activity session.
void append_register_event(db::Connection& db, std::string_view kind, Json details,
                           const std::string& register_id, const std::string& request_id) {
  // The id is new on every call and serves as event id and activity session id alike. Nothing here
  // detects a repeat, so callers must first make sure that the event is not stored yet.
  const auto id = new_uuid();
  auto event = new_event(kind, id, id);
  event.set("details", std::move(details));
  append_current_cashier_event(db, std::move(event), register_id, register_delivery(request_id));
}

// recover_register_origin reads both members back from stored REGISTER_OPEN events, so their names
// and the unit must stay. Cash of 12.50 is kept as 1250.
Json cash_details(std::string_view session_id, double cash) {
  return Json::object({{"registerSessionId", session_id}, {"cashMinor", to_minor(cash)}});
}

// An event counts whether it still waits for delivery (0) or was acknowledged (1), so a variance
// that was already delivered is not logged again.
bool has_cash_variance(db::Connection& db, const std::string& request_id) {
  return db.has_row(
      "SELECT 1 FROM desktop_activity_delivery d JOIN desktop_activity_events e USING(event_id) "
      "WHERE d.acknowledged IN (0,1) AND d.delivery_kind=?1 AND json_extract(e.payload,'$.kind')='CASH_VARIANCE'",
      register_delivery(request_id));
}

}  // namespace

bool save_open_request(db::Connection& db, const std::string& session_id, const SessionOwner& opener,
                       double opening_cash) {
  return save_request(db, session_id, session_id, opener, "OPEN",
                      Json::object({{"clientSessionId", session_id}, {"openingCash", opening_cash}}));
}

void record_register_opening(db::Connection& db, const std::string& session_id,
                             const std::string& register_id, double opening_cash) {
  require_valid_cash(opening_cash);
  const auto opener = owner_for(current_cashier(db), register_id);
  // This goes first because it refuses a cashier, register or amount other than the one saved for
  // the session, before any request or event is written.
  record_register_origin(db, {session_id, opener, opening_cash_to_minor(opening_cash)}, "NATIVE_OPEN");
  if (save_open_request(db, session_id, opener, opening_cash)) {
    append_register_event(db, "REGISTER_OPEN", cash_details(session_id, opening_cash), register_id,
                          session_id);
  }
}

void record_register_closing(db::Connection& db, const std::string& session_id,
                             const std::string& register_id, double counted_cash, double expected_cash) {
  require_valid_cash(counted_cash);
  const auto closer = owner_for(current_cashier(db), register_id);
  // The suffix keeps the closing apart from the opening, whose request id in the same table is the
  // bare session id.
  const auto request_id = session_id + ":close";
  if (save_request(db, request_id, session_id, closer, "CLOSE",
                   Json::object({{"closingCash", counted_cash}}))) {
    append_register_event(db, "REGISTER_CLOSE", cash_details(session_id, counted_cash), register_id,
                          request_id);
  }

  // A failure here comes after the request and event were written, so only the caller's rollback
  // removes them. The expected cash may be negative, but must be finite.
  require(std::isfinite(expected_cash), "Register cash summary is invalid.");
  // Negative when cash is short: 95.50 counted against 100.00 expected gives -450.
  const auto variance = to_minor(counted_cash - expected_cash);
  // Reached on a repeated closing too, so a variance that is not stored yet is still added, but
  // only once.
  if (variance == 0 || has_cash_variance(db, request_id)) return;
  auto details = Json::object({{"registerSessionId", session_id},
                               {"source", "LOCAL_REGISTER_SUMMARY"},
                               {"expectedCashMinor", to_minor(expected_cash)},
                               {"countedCashMinor", to_minor(counted_cash)},
                               {"varianceMinor", variance}});
  append_register_event(db, "CASH_VARIANCE", std::move(details), register_id, request_id);
}

}  // namespace pos::activity
