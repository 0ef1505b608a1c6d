/*
 * Remembers which cart sessions and sale attempts must not be carried on by this counter. Carts
 * found at the start are first kept in memory, and leave_carts_behind later writes their ids to a
 * device setting, from which is_left_behind answers. Two further id lists, for sessions that went
 * on elsewhere and for sales made early, are kept the same way and are combined by
 * is_sold_over_a_copys_sale. note_carts_at_start has to run first, as leave_carts_behind stores
 * just what it noted.
 */
#include "activity/left_behind.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "db/device.h"

namespace pos::activity {
namespace {

constexpr std::string_view kKey = "activity_carts_left_behind_v1";
// Sessions of which the cloud holds what this counter never wrote.
constexpr std::string_view kGoneOnKey = "activity_sessions_gone_on_v1";
// Sales of carts held at the start, made before the cloud had heard the cart's waiting activity.
constexpr std::string_view kSoldUnheardKey = "activity_sold_before_heard_v1";
// Far more than a counter holds carts at once; the oldest are long since handed over.
constexpr std::size_t kKept = 200;

// Session and attempt ids, which are random and so never meet.
std::vector<std::string> read_ids(db::Connection& db, std::string_view key = kKey) {
  // A setting that is absent or does not parse reads as an empty list, and entries that are not
  // strings are skipped.
  std::vector<std::string> ids;
  const auto stored = db::read_device_setting(db, key);
  const auto list = stored ? Json::try_parse(*stored) : std::nullopt;
  if (!list) return ids;
  for (const auto& id : list->items()) {
    if (id.is_string()) ids.push_back(id.text());
  }
  return ids;
}

void add(db::Connection& db, const std::vector<std::string>& found, std::string_view key = kKey) {
  auto ids = read_ids(db, key);
  for (const auto& id : found) {
    if (std::ranges::count(ids, id) == 0) ids.push_back(id);
  }
  // New ids go to the end, so the oldest are cut from the front: of 203 ids the first 3 go. An id
  // already listed keeps its old place.
  if (ids.size() > kKept) ids.erase(ids.begin(), ids.end() - kKept);
  db::write_device_setting(db, key, Json(ids).dump());
}

std::atomic<std::uint64_t> findings_of_going_back = 0;

std::mutex noted_lock;
std::vector<std::string> noted_at_start;

std::vector<std::string> carts_held(db::Connection& db) {
  auto found = db.values<std::string>(
      "SELECT json_extract(payload_json,'$.activitySessionId') FROM held_sales WHERE status='HELD' "
      "AND json_type(payload_json,'$.activitySessionId')='text'");
  // The current sale gives up to two ids, its session and its attempt, whereas a held cart gives
  // its session alone.
  for (const auto* id : {"activitySessionId", "attemptId"}) {
    const auto path = std::string("$.currentSale.") + id;
    const auto current = db.find_non_null<std::string>(
        "SELECT json_extract(payload_json,?1) FROM runtime_state WHERE key='current' AND json_valid(payload_json) "
        "AND json_type(payload_json,?1)='text'",
        path);
    if (current) found.push_back(*current);
  }
  return found;
}

}  // namespace

void note_carts_at_start(db::Connection& db) {
  auto found = carts_held(db);
  const std::lock_guard lock(noted_lock);
  noted_at_start = std::move(found);
}

bool was_noted_at_start(std::string_view id) {
  const std::lock_guard lock(noted_lock);
  return std::ranges::count(noted_at_start, id) != 0;
}

void leave_carts_behind(db::Connection& db) {
  // Reading the list and writing it back must be one step, or a concurrent addition could be lost.
  // Within a caller's transaction this becomes a savepoint.
  auto transaction = db.in_transaction() ? db.savepoint() : db.begin_immediate();
  {
    const std::lock_guard lock(noted_lock);
    add(db, noted_at_start);
  }
  transaction.commit();
}

void leave_session_behind(db::Connection& db, std::string_view session_id) {
  auto transaction = db.in_transaction() ? db.savepoint() : db.begin_immediate();
  add(db, {std::string(session_id)});
  add(db, {std::string(session_id)}, kGoneOnKey);
  transaction.commit();
  // Reached after the commit, so a write that throws is not counted.
  ++findings_of_going_back;
}

std::uint64_t cloud_findings_of_going_back() {
  return findings_of_going_back;
}

bool is_left_behind(db::Connection& db, const std::optional<std::string>& id) {
  return id && std::ranges::count(read_ids(db), *id) != 0;
}

void note_sold_before_heard(db::Connection& db, std::string_view attempt_id) {
  auto transaction = db.begin_immediate();
  add(db, {std::string(attempt_id)}, kSoldUnheardKey);
  transaction.commit();
}

bool is_sold_over_a_copys_sale(db::Connection& db, std::string_view sale_id,
                               const std::optional<std::string>& session_id) {
  // Both marks are needed: the sale was made early, and its session was later found to have gone
  // on.
  return session_id && std::ranges::count(read_ids(db, kSoldUnheardKey), sale_id) != 0 &&
         std::ranges::count(read_ids(db, kGoneOnKey), *session_id) != 0;
}

}  // namespace pos::activity
