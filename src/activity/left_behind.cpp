#include "activity/left_behind.h"

#include <algorithm>

#include "db/device.h"

namespace pos::activity {
namespace {

constexpr std::string_view kKey = "activity_sessions_left_behind_v1";
// Far more than a counter holds carts at once; the oldest are long since handed over.
constexpr std::size_t kKept = 200;

std::vector<std::string> read_left_behind(db::Connection& db) {
  std::vector<std::string> sessions;
  const auto stored = db::read_device_setting(db, kKey);
  const auto list = stored ? Json::try_parse(*stored) : std::nullopt;
  if (!list) return sessions;
  for (const auto& session : list->items()) {
    if (session.is_string()) sessions.push_back(session.text());
  }
  return sessions;
}

void add(db::Connection& db, const std::vector<std::string>& found) {
  auto sessions = read_left_behind(db);
  for (const auto& session : found) {
    if (std::ranges::count(sessions, session) == 0) sessions.push_back(session);
  }
  if (sessions.size() > kKept) sessions.erase(sessions.begin(), sessions.end() - kKept);
  db::write_device_setting(db, kKey, Json(sessions).dump());
}

}  // namespace

void leave_carts_behind(db::Connection& db) {
  auto transaction = db.in_transaction() ? db.savepoint() : db.begin_immediate();
  auto found = db.values<std::string>(
      "SELECT json_extract(payload_json,'$.activitySessionId') FROM held_sales WHERE status='HELD' "
      "AND json_type(payload_json,'$.activitySessionId')='text'");
  if (const auto current = db.find_non_null<std::string>(
          "SELECT json_extract(payload_json,'$.currentSale.activitySessionId') FROM runtime_state "
          "WHERE key='current' AND json_valid(payload_json) "
          "AND json_type(payload_json,'$.currentSale.activitySessionId')='text'")) {
    found.push_back(*current);
  }
  add(db, found);
  transaction.commit();
}

void leave_session_behind(db::Connection& db, std::string_view session_id) {
  add(db, {std::string(session_id)});
}

bool is_left_behind(db::Connection& db, const std::optional<std::string>& session_id) {
  return session_id && std::ranges::count(read_left_behind(db), *session_id) != 0;
}

}  // namespace pos::activity
