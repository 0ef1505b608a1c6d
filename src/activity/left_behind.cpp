#include "activity/left_behind.h"

#include <algorithm>
#include <mutex>

#include "db/device.h"

namespace pos::activity {
namespace {

constexpr std::string_view kKey = "activity_carts_left_behind_v1";
// Far more than a counter holds carts at once; the oldest are long since handed over.
constexpr std::size_t kKept = 200;

// Session and attempt ids, which are random and so never meet.
std::vector<std::string> read_left_behind(db::Connection& db) {
  std::vector<std::string> ids;
  const auto stored = db::read_device_setting(db, kKey);
  const auto list = stored ? Json::try_parse(*stored) : std::nullopt;
  if (!list) return ids;
  for (const auto& id : list->items()) {
    if (id.is_string()) ids.push_back(id.text());
  }
  return ids;
}

void add(db::Connection& db, const std::vector<std::string>& found) {
  auto ids = read_left_behind(db);
  for (const auto& id : found) {
    if (std::ranges::count(ids, id) == 0) ids.push_back(id);
  }
  if (ids.size() > kKept) ids.erase(ids.begin(), ids.end() - kKept);
  db::write_device_setting(db, kKey, Json(ids).dump());
}

std::mutex noted_lock;
std::vector<std::string> noted_at_start;

std::vector<std::string> carts_held(db::Connection& db) {
  auto found = db.values<std::string>(
      "SELECT json_extract(payload_json,'$.activitySessionId') FROM held_sales WHERE status='HELD' "
      "AND json_type(payload_json,'$.activitySessionId')='text'");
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

void leave_carts_behind(db::Connection& db) {
  auto transaction = db.in_transaction() ? db.savepoint() : db.begin_immediate();
  {
    const std::lock_guard lock(noted_lock);
    add(db, noted_at_start);
  }
  transaction.commit();
}

void leave_session_behind(db::Connection& db, std::string_view session_id) {
  add(db, {std::string(session_id)});
}

bool is_left_behind(db::Connection& db, const std::optional<std::string>& id) {
  return id && std::ranges::count(read_left_behind(db), *id) != 0;
}

}  // namespace pos::activity
