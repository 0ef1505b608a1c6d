// Nothing is invented here: a session whose evidence is missing, ambiguous or contradicted stays pending.
#include <algorithm>

#include "activity/amounts.h"
#include "activity/delivery/courier.h"
#include "activity/delivery/steps.h"
#include "activity/register_events.h"
#include "activity/register_origin.h"

namespace pos::activity {
namespace {

// A snapshot of the local rows, taken before any network call. It names no cashier, because
// finding that out is the task of the recovery.
struct UnannouncedSession {
  std::string id;
  std::string register_id;
  std::string merchant_id;
  double opening_cash = 0;
};

struct Evidence {
  RegisterOrigin origin;
  std::string_view source;
};

// Picks open sessions without an OPEN request, but only where unacknowledged activity of the same
// register and merchant is waiting. A session that holds nothing back is left alone. The rows are
// copied out first, so the query has ended before the recovery writes to these tables.
std::vector<UnannouncedSession> unannounced_sessions(db::Connection& db) {
  std::vector<UnannouncedSession> sessions;
  for (const auto& row : db.query(R"(
           SELECT r.id,r.register_id,s.merchant_id,r.opening_cash
           FROM register_sessions r JOIN registers g ON g.id=r.register_id JOIN store_settings s USING(store_id)
           WHERE r.status='OPEN'
             AND NOT EXISTS(SELECT 1 FROM desktop_register_delivery d WHERE d.session_id=r.id AND d.action='OPEN')
             AND EXISTS(SELECT 1 FROM desktop_activity_delivery d JOIN desktop_activity_events e USING(event_id)
                        WHERE d.acknowledged=0 AND e.register_id=r.register_id AND e.merchant_id=s.merchant_id)
           ORDER BY r.opened_at,r.id)")) {
    sessions.push_back({row.text(0), row.text(1), row.text(2), row.real(3)});
  }
  return sessions;
}

// Null when the store does not list it.
Json live_register(const Json& bootstrap, const RegisterOrigin& origin) {
  const auto& registers = bootstrap["registers"].items();
  const auto found = std::ranges::find_if(
      registers, [&](const Json& each) { return each["id"] == origin.opener.register_id; });
  return found == registers.end() ? Json() : *found;
}

// False means that the cloud shows this cashier some other session or none, which is an ordinary
// answer while cashiers are being tried. Once the session id matches, a different register,
// opening amount or current session is a contradiction and throws.
bool is_live_session_of_cashier(const AppState& state, db::Connection& db, const RegisterOrigin& candidate) {
  const Courier courier(state, db, candidate.opener);
  const auto bootstrap = courier.probe();
  const auto& live = bootstrap["activeSession"];
  if (live["id"] != candidate.session_id) return false;
  require(live["registerId"] == candidate.opener.register_id &&
              exact_opening_minor(decimal_of(live["openingCash"])) == candidate.opening_minor &&
              live_register(bootstrap, candidate)["currentSessionId"] == candidate.session_id,
          "Live register opening details differ from the saved session. Recovery remains pending.");
  courier.verify_identity("Original server cashier identity did not match. Recovery remains pending.");
  return true;
}

// Asks the cloud as each cashier who has signed in here; exactly one may claim the session.
std::optional<RegisterOrigin> verify_live_register_session(const AppState& state, db::Connection& db,
                                                           RegisterOrigin candidate) {
  // Failures are collected and not thrown at once, so one cashier whose check fails does not keep
  // the next from being asked.
  FirstFailure failure;
  std::vector<RegisterOrigin> confirmed;
  for (const auto& actor_id : db.values<std::string>(
           "SELECT actor_id FROM desktop_activity_auth WHERE merchant_id=?1 ORDER BY actor_id",
           candidate.opener.merchant_id)) {
    // The candidate is this function's own copy. Only its actor changes from round to round, and
    // each confirmed copy keeps the actor it was checked with.
    candidate.opener.actor_id = actor_id;
    failure.attempt([&] {
      if (is_live_session_of_cashier(state, db, candidate)) confirmed.push_back(candidate);
    });
  }
  require(confirmed.size() <= 1, "Original server session identity is ambiguous. Recovery remains pending.");
  if (!confirmed.empty()) return confirmed.front();
  // Reached only when nobody was confirmed. A collected failure then wins over "not found", since
  // the cashier who could not be checked may be the right one. With one confirmed cashier, the
  // failures of the others are dropped.
  failure.throw_if_any();
  return std::nullopt;
}

// Tries the local records first and asks the cloud only when both are absent. If the cloud
// confirms nobody either, the session is marked as unverified and the function throws, so a
// returned value always carries an origin.
Evidence find_evidence(const AppState& state, db::Connection& db, const RegisterOrigin& expected) {
  const auto saved = read_register_origin(db, expected.session_id);
  const auto rebuilt = recover_register_origin(db, expected);
  // One record alone is enough, but two must agree in full; neither is preferred over the other.
  require(!saved || !rebuilt || saved == rebuilt,
          "Original register identity records conflict. Recovery remains pending.");
  if (saved || rebuilt) return {saved ? *saved : *rebuilt, "IMMUTABLE_OPEN_EVENT"};
  if (auto live = verify_live_register_session(state, db, expected))
    return {*live, "AUTHORITATIVE_SERVER_SESSION"};

  constexpr std::string_view kUnverified =
      "The original register cashier identity is missing. Saved activity remains safe; recovery needs a verified original register record.";
  // Stored before the throw and apart from the transaction in save_recovered_opening, so the
  // status remains after the failure. A repeated attempt overwrites the session's row.
  db.run(
      "INSERT INTO desktop_register_recovery_status(session_id,code,message) "
      "VALUES(?1,'ORIGINAL_REGISTER_IDENTITY_UNVERIFIED',?2) "
      "ON CONFLICT(session_id) DO UPDATE SET code=excluded.code,message=excluded.message",
      expected.session_id, kUnverified);
  throw Error(kUnverified);
}

void check_register_is_free(const AppState& state, db::Connection& db, const RegisterOrigin& origin) {
  const auto live = live_register(Courier(state, db, origin.opener).probe(), origin);
  require(!live.is_null(), "Original counter is not present in the live store. Recovery remains pending.");
  // A counter without a current session passes, because value_or puts this session's own id in its
  // place. With origin session A, a current session of A or none is accepted, and B is refused.
  require(live["status"] != "DISABLED" &&
              live["currentSessionId"].as_string().value_or(origin.session_id) == origin.session_id,
          "This counter has a different live session. Saved activity remains pending; no till was replaced.");
}

// Saves the origin, the opening request and the new delivery kind of the waiting events in one
// transaction. A throw before the commit must leave none of them behind, or the session could look
// announced without its evidence.
void save_recovered_opening(db::Connection& db, const UnannouncedSession& session, const Evidence& evidence) {
  auto transaction = db.begin_immediate();
  record_register_origin(db, evidence.origin, evidence.source);
  // The snapshot is older than the network calls, so the row is read again under the write lock. A
  // session closed or changed in the meantime must not get an opening request.
  const auto cash_now = db.find<double>(
      "SELECT opening_cash FROM register_sessions WHERE id=?1 AND register_id=?2 AND status='OPEN'",
      session.id, session.register_id);
  require(exact_opening_minor(cash_now) == evidence.origin.opening_minor,
          "Register changed during recovery. Saved activity will retry.");
  save_open_request(db, session.id, evidence.origin.opener, session.opening_cash);
  // Ties the waiting REGISTER_OPEN events of this session to its opening: session id S gives the
  // kind REGISTER:S. Acknowledged events keep the kind they have.
  db.run(
      "UPDATE desktop_activity_delivery SET delivery_kind=?2 WHERE acknowledged=0 AND event_id IN ("
      "SELECT event_id FROM desktop_activity_events WHERE json_extract(payload,'$.kind')='REGISTER_OPEN' "
      "AND json_extract(payload,'$.details.registerSessionId')=?1)",
      session.id, register_delivery(session.id));
  // Clears what an earlier failed attempt stored in find_evidence.
  db.run("UPDATE desktop_register_recovery_status SET code=NULL,message=NULL WHERE session_id=?1",
         session.id);
  transaction.commit();
}

void recover_session(const AppState& state, db::Connection& db, const UnannouncedSession& session) {
  // With two open sessions on one register, nothing here could tell which of them the waiting
  // activity belongs to.
  const auto open_sessions = db.value<std::int64_t>(
      "SELECT count(*) FROM register_sessions WHERE register_id=?1 AND status='OPEN'", session.register_id);
  require(open_sessions == 1,
          "Multiple local register sessions conflict. Recovery remains pending; no till was replaced.");

  RegisterOrigin expected{session.id,
                          {.merchant_id = session.merchant_id, .register_id = session.register_id},
                          opening_cash_to_minor(session.opening_cash)};
  const auto evidence = find_evidence(state, db, expected);
  // The local row does not know the cashier, so the actor is taken over from the evidence. The
  // comparison that follows therefore tests session, merchant, register and opening amount, but
  // not the actor.
  expected.opener.actor_id = evidence.origin.opener.actor_id;
  require(evidence.origin == expected,
          "Original register opening details conflict. Recovery remains pending.");
  // Needs the actor found above, because the cloud is asked in that cashier's name. It comes
  // before the save, so a counter taken by another session gets no request.
  check_register_is_free(state, db, evidence.origin);
  save_recovered_opening(db, session, evidence);
}

}  // namespace

void recover_register_open_requests(const AppState& state, db::Connection& db) {
  FirstFailure failure;
  for (const auto& session : unannounced_sessions(db)) {
    failure.attempt([&] { recover_session(state, db, session); });
  }
  failure.throw_if_any();
}

}  // namespace pos::activity
