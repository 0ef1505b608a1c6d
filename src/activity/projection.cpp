/*
 * Keeps a running JSON summary for each activity session and stores alerts beside it. An event is
 * folded in by loading the summary or starting a new one, applying the event at its own recorded
 * time, and saving the result. Because the outcome follows from the events in log order, a summary
 * can be thrown away and rebuilt by replaying them. Long holds are also looked for by a sweep,
 * which uses the caller's clock and the same check as the events. A checkpoint limits the start-up
 * rebuild to sessions with newer events.
 */
#include "activity/projection.h"

#include <fmt/core.h>

#include "activity/amounts.h"
#include "activity/basket.h"
#include "activity/event_log.h"
#include "base/text.h"
#include "base/time.h"

namespace pos::activity {
namespace {

// Stored in each summary and in the checkpoint. A changed number makes the checkpoint unusable and
// the existing summaries stale, so the next rebuild replays all sessions.
constexpr int kProjectionVersion = 1;
constexpr std::int64_t kLongHoldMs = 120'000;

// Decided by the session's first event and not changed by later ones: a session that starts with
// BASKET and later has a REFUND stays a SALE.
std::string_view category_of(std::string_view first_kind) {
  if (is_one_of(first_kind, {"PRINT", "REPRINT"})) return "RECEIPT";
  if (is_one_of(first_kind, {"REGISTER_OPEN", "REGISTER_CLOSE", "CASH_VARIANCE"})) return "REGISTER";
  return first_kind == "REFUND" ? "REFUND" : "SALE";
}

Json new_projection(const Json& event) {
  auto state = Json::object({{"category", category_of(event["kind"].text())},
                             {"basket", Json::object({{"lines", Json::array()}})},
                             {"needsReview", false},
                             {"heldAt", nullptr}});
  // The first event fixes whose session it is; apply() holds later events to this actor and
  // counter.
  for (const auto* key : {"sessionId", "actor", "counterId", "counterName"}) state.set(key, event[key]);
  for (const auto* count :
       {"holdCount", "longHolds", "holdMs", "removedUnits", "removedMinor", "reprints", "alertedHold"}) {
    state.set(count, 0);
  }
  return state;
}

std::optional<Json> load_projection(db::Connection& db, std::string_view session_id) {
  const auto text =
      db.find<std::string>("SELECT state FROM cashier_activity_projection WHERE session_id=?1", session_id);
  if (!text) return std::nullopt;
  return parse_saved(*text, "Activity projection needs recovery.");
}

// One session's summary, as it changes at one moment.
class Projection {
 public:
  Projection(db::Connection& db, std::string session_id, Json state, std::int64_t now_ms)
      : db_(db), session_id_(std::move(session_id)), state_(std::move(state)), now_ms_(now_ms) {}

  void apply(const Json& event) {
    const auto kind = required(event["kind"].as_string(), "Activity kind missing.");
    // A review comes from the owner and a transfer may come from someone else, so these two kinds
    // may differ from the session's actor and counter.
    require(is_one_of(kind, {"REVIEWED", "TRANSFERRED"}) ||
                (event["actor"]["id"] == state_["actor"]["id"] && event["counterId"] == state_["counterId"]),
            "Cashier session belongs to another actor or counter.");
    // Must come before apply_kind, because a RESUME or COMPLETE clears heldAt. A cart held at
    // 200,000 and resumed at 350,000 is found here to have waited 150,000 ms.
    check_long_hold();
    // The basket is taken over before the kind is applied, so that HOLD remembers the basket sent
    // with it and COMPLETE compares the basket as sold. An event without a basket leaves the last
    // one in place.
    if (!event["basket"].is_null()) change_basket(event["basket"]);
    apply_kind(kind, event);
    state_.set("projectionVersion", kProjectionVersion);
    state_.set("lastEventId", event["eventId"]);
    state_.set("lastKind", kind);
    state_.set("lastAt", event["occurredAt"]);
  }

  // Each hold is alerted at most once, by an event or by a sweep.
  void check_long_hold() {
    const auto held_at = state_["heldAt"].as_int();
    // Exactly 120,000 ms is not yet long. alertedHold is the number of the last hold alerted, so
    // with holdCount 2 and alertedHold 2 there is nothing left to report. The subtraction is done
    // in 128 bits so that it cannot overflow.
    if (!held_at || Int128{now_ms_} - *held_at <= kLongHoldMs || count("alertedHold") >= count("holdCount"))
      return;
    add("longHolds", 1);
    state_.set("alertedHold", count("holdCount"));
    raise_alert("LONG_HOLD");
  }

  void save() {
    db_.run(
        "INSERT INTO cashier_activity_projection VALUES(?1,?2) "
        "ON CONFLICT(session_id) DO UPDATE SET state=excluded.state",
        session_id_, state_.dump());
  }

 private:
  void apply_kind(std::string_view kind, const Json& event) {
    // The steps run in this order on purpose: the hold is closed and the review flags are set
    // before complete() decides whether the session can be let off.
    if (is_one_of(kind, {"RESUME", "TRANSFERRED", "VOID", "CLEAR", "ABANDON", "COMPLETE"})) close_hold();
    if (is_one_of(kind, {"VOID", "CLEAR", "ABANDON", "REFUND", "DRAWER", "REPRINT", "CASH_VARIANCE"})) {
      flag_for_review();
    }
    if (kind == "HOLD") open_hold();
    if (kind == "COMPLETE") complete();
    if (kind == "REPRINT") add("reprints", 1);
    if (kind == "RECOVER") inherit_hold(event["details"]);
    if (kind == "REVIEWED") review(event);
    if (kind == "CASH_VARIANCE") raise_alert("CASH_VARIANCE");
  }

  void change_basket(const Json& basket) {
    // Compared with the previous basket, which must therefore be replaced last. What was removed
    // adds up over the session, and putting an item back does not take it off again.
    const auto change = compare_baskets(state_["basket"], basket);
    add("removedUnits", change.removed_units);
    add("removedMinor", change.removed_minor);
    if (change.needs_review) flag_for_review();
    state_.set("basket", basket);
  }

  void open_hold() {
    // A second HOLD on a cart already held is ignored, so the waiting time runs from the first
    // one.
    if (!state_["heldAt"].is_null()) return;
    add("holdCount", 1);
    state_.set("heldAt", now_ms_);
    state_.set("heldBasket", state_["basket"]);
    // heldBasket is renewed with each hold, while firstHeldBasket stays as first set, and
    // complete() measures the sale against it.
    if (state_["firstHeldBasket"].is_null()) state_.set("firstHeldBasket", state_["basket"]);
  }

  void close_hold() {
    const auto held_at = state_["heldAt"].as_int();
    if (!held_at) return;
    // If the clock went back between the two events, the hold is still closed but adds no time.
    if (now_ms_ >= *held_at) add("holdMs", Int128{now_ms_} - *held_at);
    state_.set("heldAt", nullptr);
    if (baskets_equivalent(state_["heldBasket"], state_["basket"])) add("unchangedHoldCycles", 1);
  }

  // A cart resumed under a new session brings along the basket it was held with, so complete() can
  // compare the sale with it although the hold itself is in another session.
  void inherit_hold(const Json& details) {
    if (details["action"] == "RESUME" && details["holdBasket"].is_object()) {
      state_.set("firstHeldBasket", details["holdBasket"]);
    }
  }

  // A long hold alone needs no review once the cart is sold as it was first held.
  void complete() {
    const auto& first_held = state_["firstHeldBasket"];
    const bool unchanged = !first_held.is_null() && baskets_equivalent(first_held, state_["basket"]);
    state_.set("completedUnchanged", unchanged);
    // Forgives a review that came from a long hold alone. Any flag from flag_for_review, such as a
    // removed item, keeps it open. The longHolds count and the alert row stay as they are.
    if (unchanged && state_["nonHoldReview"] != true) state_.set("needsReview", false);
  }

  void review(const Json& event) {
    require(event["actor"]["role"] == "OWNER", "Owner review required.");
    state_.set("needsReview", false);
    state_.set("nonHoldReview", false);
    state_.set("reviewedAt", event["occurredAt"]);
    // Marks the alerts raised so far; a later alert is a new row and asks for a review again.
    db_.run("UPDATE cashier_activity_alerts SET reviewed=1 WHERE session_id=?1", session_id_);
  }

  // Unlike raise_alert, this also sets nonHoldReview, which an unchanged sale cannot clear. It
  // lasts until the owner's review.
  void flag_for_review() {
    state_.set("needsReview", true);
    state_.set("nonHoldReview", true);
  }

  void raise_alert(std::string_view kind) {
    db_.run(
        "INSERT OR IGNORE INTO cashier_activity_alerts(id,session_id,kind,created_ms) VALUES(?1,?2,?3,?4)",
        fmt::format("{}:{}:{}", session_id_, kind, count("holdCount")), session_id_, kind, now_ms_);
    state_.set("needsReview", true);
  }

  std::int64_t count(std::string_view key) const { return integer_of(state_[key]); }
  // The sum is formed in 128 bits and then saturated, so a huge amount ends at the limit instead
  // of wrapping round.
  void add(std::string_view key, Int128 amount) { state_.set(key, saturate(count(key) + amount)); }

  db::Connection& db_;
  std::string session_id_;
  Json state_;
  std::int64_t now_ms_;
};

// The last event that start-up checked, unless the summaries were made by another version or never checked.
std::optional<std::int64_t> find_checkpoint(db::Connection& db) {
  return db.find<std::int64_t>(
      "SELECT event_rowid FROM cashier_activity_checkpoint WHERE id=1 AND projection_version=?1",
      kProjectionVersion);
}

// The sessions with an event after `rowid` whose summary is missing, of another version or behind their
// newest event. The log only grows, so a session's newest event lies after `rowid` when any of its events do.
std::vector<std::string> find_stale_sessions(db::Connection& db, std::int64_t rowid) {
  // The unary plus keeps SQLite from using an index on session_id for the grouping, which leaves
  // it free to read just the rowids past the checkpoint. IS NOT also holds when the summary is
  // missing and its side is NULL, where <> would drop the row.
  return db.values<std::string>(
      "SELECT e.session_id FROM (SELECT max(rowid) AS newest FROM desktop_activity_events WHERE rowid>?2 "
      "GROUP BY +session_id) "
      "JOIN desktop_activity_events e ON e.rowid=newest "
      "LEFT JOIN cashier_activity_projection p ON p.session_id=e.session_id "
      "WHERE json_extract(p.state,'$.projectionVersion') IS NOT ?1 "
      "OR json_extract(p.state,'$.lastEventId') IS NOT e.event_id",
      kProjectionVersion, rowid);
}

// Summaries that an earlier version stored were not counted as they came.
void count_sessions_again(db::Connection& db) {
  // A summary row has no merchant column, so the shop is looked up from one of the session's
  // events. Summaries without an event are left out.
  db.execute(
      "DELETE FROM cashier_activity_session_counts;"
      "INSERT INTO cashier_activity_session_counts "
      "SELECT merchant_id,count(*) FROM (SELECT (SELECT merchant_id FROM desktop_activity_events e "
      "WHERE e.session_id=p.session_id LIMIT 1) AS merchant_id FROM cashier_activity_projection p) "
      "WHERE merchant_id IS NOT NULL GROUP BY merchant_id");
}

}  // namespace

void apply_activity_event(db::Connection& db, const Json& event) {
  const auto session_id = required(event["sessionId"].as_string(), "Activity session missing.");
  const auto occurred_at = required(event["occurredAt"].as_string(), "Activity time missing.");
  // The event's own time is used, not the present, so a replay measures the same holds as the
  // first run.
  const auto time = required(parse_rfc3339(occurred_at), "Invalid activity time.");

  auto state = load_projection(db, session_id);
  Projection projection(db, session_id, state ? std::move(*state) : new_projection(event), unix_millis(time));
  projection.apply(event);
  projection.save();
}

void sweep_long_holds(db::Connection& db, std::int64_t now_ms) {
  auto transaction = db.begin_immediate();
  // The rows are collected before anything is saved, so the query does not run over a table that
  // is being changed.
  std::vector<Projection> overdue;
  for (const auto& row :
       db.query("SELECT session_id,state FROM cashier_activity_projection "
                "WHERE json_type(state,'$.heldAt')='integer' AND json_extract(state,'$.heldAt')<?1 "
                "AND json_extract(state,'$.alertedHold') IS NOT json_extract(state,'$.holdCount')",
                now_ms - kLongHoldMs)) {
    overdue.emplace_back(db, row.text(0), parse_saved(row.text(1), "Activity projection invalid."), now_ms);
  }
  for (auto& projection : overdue) {
    projection.check_long_hold();
    projection.save();
  }
  transaction.commit();
}

void rebuild_activity_projections(db::Connection& db) {
  auto transaction = db.begin_immediate();
  const auto checked_through = find_checkpoint(db);
  for (const auto& session : find_stale_sessions(db, checked_through.value_or(0))) {
    // Without this the replay would add to the old counts. Alerts are raised anew by the replayed
    // events; one that a sweep raised for a cart still on hold comes back with a later event or
    // sweep.
    db.run("DELETE FROM cashier_activity_projection WHERE session_id=?1", session);
    db.run("DELETE FROM cashier_activity_alerts WHERE session_id=?1", session);
    for (const auto& row : db.query(
             "SELECT payload FROM desktop_activity_events WHERE session_id=?1 ORDER BY rowid", session)) {
      apply_activity_event(db, parse_saved(row.text(0), "Saved activity needs recovery."));
    }
  }
  // Has to follow the loop, as it counts the summaries that now exist.
  if (!checked_through) count_sessions_again(db);
  // Written in the same transaction as the rebuild, so the checkpoint cannot run ahead of the
  // summaries. An empty log is recorded as 0.
  db.run(
      "INSERT INTO cashier_activity_checkpoint VALUES(1,(SELECT ifnull(max(rowid),0) FROM desktop_activity_events),?1) "
      "ON CONFLICT(id) DO UPDATE SET event_rowid=excluded.event_rowid,projection_version=excluded.projection_version",
      kProjectionVersion);
  transaction.commit();
}

Json first_held_basket(db::Connection& db, std::string_view session_id) {
  return load_projection(db, session_id).value_or(Json())["firstHeldBasket"];
}

}  // namespace pos::activity
