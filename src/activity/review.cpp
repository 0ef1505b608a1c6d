/*
 * Builds the owner's activity report and stores the owner's reviews. Both entry points open their
 * own connection and go through current_owner, whose merchant id then limits what they read or
 * accept. The report collects its lists and counts within one snapshot. A review is looked up and
 * written within one immediate transaction, with the request id as event id, which is how a repeat
 * is recognised.
 */
#include "activity/review.h"

#include <algorithm>

#include "activity/event_log.h"
#include "activity/projection.h"
#include "base/text.h"
#include "base/time.h"
#include "base/uuid.h"

namespace pos::activity {
namespace {

constexpr std::int64_t kPageSize = 20;

// Shared by the page of sessions and the count of alerts, so both cover the same sessions. The
// merchant must be bound as ?1. EXISTS yields a session once however many events it has, where a
// join would repeat it.
const std::string kMerchantSessions =
    " FROM cashier_activity_projection p WHERE EXISTS(SELECT 1 FROM desktop_activity_events e "
    "WHERE e.session_id=p.session_id AND e.merchant_id=?1)";

Json current_owner(db::Connection& db) {
  auto cashier = current_cashier(db);
  require(cashier["role"] == "OWNER", "Only the owner can review cashier activity.");
  return cashier;
}

// Pages count from zero: page 2 skips 40 sessions. The session id settles ties in time, so that
// equal times keep one order from page to page.
Json read_sessions(db::Connection& db, std::string_view merchant, std::int64_t page) {
  const auto sql = "SELECT p.state" + kMerchantSessions +
                   " ORDER BY json_extract(p.state,'$.lastAt') DESC,p.session_id LIMIT ?2 OFFSET ?3";
  auto sessions = Json::array();
  for (const auto& row : db.query(sql, merchant, kPageSize, page * kPageSize)) {
    sessions.push_back(parse_saved(row.text(0), "Saved activity invalid."));
  }
  return sessions;
}

Json read_timeline(db::Connection& db, std::string_view merchant, const std::optional<std::string>& session) {
  auto events = Json::array();
  for (const auto& row :
       db.query("SELECT e.payload,d.sequence,d.acknowledged FROM desktop_activity_events e "
                "JOIN desktop_activity_delivery d USING(event_id) WHERE e.session_id=?1 AND e.merchant_id=?2 "
                "ORDER BY e.rowid",
                session, merchant)) {
    auto event = parse_saved(row.text(0), "Saved timeline invalid.");
    // Sequence and delivery state live in the delivery row and are added to the payload here. An
    // event without such a row does not appear.
    event.set("sequence", row.integer(1));
    event.set("synced", row.boolean(2));
    events.push_back(std::move(event));
  }
  return events;
}

// Covers the whole merchant, not just the page or session on show.
std::int64_t count_pending(db::Connection& db, std::string_view merchant) {
  return db.value<std::int64_t>(
      "SELECT count(*) FROM desktop_activity_delivery d JOIN desktop_activity_events e USING(event_id) "
      "WHERE d.acknowledged=0 AND e.merchant_id=?1",
      merchant);
}

std::int64_t count_sessions(db::Connection& db, std::string_view merchant) {
  return db
      .find<std::int64_t>("SELECT sessions FROM cashier_activity_session_counts WHERE merchant_id=?1",
                          merchant)
      .value_or(0);
}

// As the page counts a text: a character of four UTF-8 bytes is two units.
std::size_t utf16_length(std::string_view text) {
  // Only the first byte of a four-byte character is 0xF0 or above, so an emoji counts 1 + 1 and
  // "é" counts 1. The byte must be unsigned, since a signed char would never reach 0xF0.
  return char_count(text) + std::ranges::count_if(text, [](unsigned char byte) { return byte >= 0xF0; });
}

}  // namespace

Json activity_report(const AppState& state, const std::optional<std::string>& session,
                     std::optional<std::uint32_t> page) {
  auto db = db::open_db(state.db_path);
  const auto merchant = current_owner(db)["merchantId"].text();
  // Runs before the snapshot begins, so that whatever it stores is already in the report.
  sweep_long_holds(db, unix_millis(now()));

  // Holds one state of the database for all the queries below, so that lists and totals agree
  // while other connections write.
  const auto snapshot = db.begin();
  const auto count_alerts =
      "SELECT count(*)" + kMerchantSessions + " AND json_extract(p.state,'$.needsReview')=1";
  return Json::object({
      {"sessions", read_sessions(db, merchant, page.value_or(0))},
      {"events", read_timeline(db, merchant, session)},
      {"pending", count_pending(db, merchant)},
      {"alerts", db.value<std::int64_t>(count_alerts, merchant)},
      {"syncError", db.find_non_null<std::string>("SELECT message FROM desktop_activity_status WHERE id=1")},
      {"page", page.value_or(0)},
      {"pageSize", kPageSize},
      {"total", count_sessions(db, merchant)},
  });
}

void activity_review(const AppState& state, const std::string& request_id, const std::string& session,
                     const std::string& reason) {
  auto db = db::open_db(state.db_path);
  require(is_uuid(request_id), "Invalid review request.");
  // The trimmed text is what gets measured, compared and stored, so blanks around a two-letter
  // note do not make it long enough.
  const auto note = trim(reason);
  const auto length = utf16_length(note);
  require(length >= 3 && length <= 500, "Enter a review note of 3–500 characters.");
  const auto owner = current_owner(db);

  // Takes the write lock before the lookup. Otherwise two calls with the same request id could
  // both find nothing and both go on to write.
  auto transaction = db.begin_immediate();
  if (const auto stored = find_event(db, request_id, "Saved review invalid.")) {
    const auto& review = *stored;
    require(review["kind"] == "REVIEWED" && review["sessionId"] == session && review["reason"] == note &&
                review["actor"]["id"] == owner["id"] && review["merchantId"] == owner["merchantId"],
            "Review request already used with different details.");
    // Leaving without a commit loses nothing, as this path has written nothing.
    return;
  }
  const auto reviewed = find_session_owner(db, session);
  require(reviewed && owner["merchantId"] == reviewed->merchant_id,
          "Cashier session not found in this shop.");

  auto event = new_event("REVIEWED", request_id, session);
  event.set("reason", note);
  // The event is filed under the register of the reviewed session, but its actor is the owner.
  append_activity_event(db, std::move(event), reviewed->register_id, kReviewDelivery, owner);
  transaction.commit();
}

}  // namespace pos::activity
