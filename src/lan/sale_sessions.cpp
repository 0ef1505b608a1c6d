/*
 * Carries word of a sale's new activity session from a member to its coordinator. On the member,
 * note_moved_sale_session queues it in one table, and tell_coordinator_of_moved_sessions posts the
 * queue and removes what was accepted. On the coordinator, record_moved_sale_session stores it in
 * another table, where moved_sale_session looks it up. Both tables are keyed by the sale's
 * request, so a later move replaces an earlier one.
 */
#include "lan/sale_sessions.h"

#include "base/uuid.h"
#include "lan/binding.h"
#include "lan/client.h"

namespace pos::lan {
namespace {

constexpr std::string_view kPath = "/sale/session";

// The body of the post, built by the member and decoded by the coordinator. Unknown keys are
// refused rather than ignored.
struct MovedSaleSession {
  std::string request_id;
  std::string activity_session_id;

  static constexpr auto json() {
    using R = MovedSaleSession;
    return record("MovedSaleSession", field("requestId", &R::request_id),
                  field("activitySessionId", &R::activity_session_id))
        .refuse_unknown_keys();
  }
};

// Created where first needed: a group paired by the version before has neither table yet.
void ensure_member_table(db::Connection& db) {
  db.execute(
      "CREATE TABLE IF NOT EXISTS lan_sessions_to_tell(request_id TEXT PRIMARY KEY,"
      "activity_session_id TEXT NOT NULL)");
}

void ensure_coordinator_table(db::Connection& db) {
  db.execute(
      "CREATE TABLE IF NOT EXISTS lan_sale_sessions(request_id TEXT PRIMARY KEY,"
      "activity_session_id TEXT NOT NULL)");
}

// False both for the coordinator and for a PC that belongs to no group.
bool is_member(db::Connection& db) {
  const auto config = read_lan_config(db);
  return config && !config->is_host();
}

std::vector<MovedSaleSession> sessions_to_tell(db::Connection& db) {
  // With an empty queue, the usual case, this returns before the delete, so nothing is written.
  if (!db.has_row("SELECT 1 FROM lan_sessions_to_tell")) return {};
  // A sale that the member has booked itself is answered under its key, whichever session the coordinator
  // names.
  db.run(
      "DELETE FROM lan_sessions_to_tell WHERE request_id IN "
      "(SELECT request_id FROM pos_activation_receipts WHERE server_id IS NOT NULL)");
  std::vector<MovedSaleSession> moved;
  // At most 20 for each call: a queue of 45 takes three calls. The rows are copied out, so no
  // query is left open while the caller posts and deletes.
  for (const auto& row : db.query("SELECT request_id,activity_session_id FROM lan_sessions_to_tell LIMIT 20"))
    moved.push_back({row.text(0), row.text(1)});
  return moved;
}

}  // namespace

void note_moved_sale_session(db::Connection& db, std::string_view request_id, std::string_view session_id) {
  if (!is_member(db)) return;
  ensure_member_table(db);
  db.run("INSERT OR REPLACE INTO lan_sessions_to_tell VALUES(?1,?2)", request_id, session_id);
}

void tell_coordinator_of_moved_sessions(const AppState& app) {
  auto db = db::open_db(app.db_path);
  const auto config = read_lan_config(db);
  if (!config || config->is_host()) return;
  ensure_member_table(db);
  for (const auto& moved : sessions_to_tell(db)) {
    post_to_coordinator(app, *config, kPath, to_json(moved));
    // Deletes only after the post has succeeded, and only if the session is still the one that was
    // told. If the sale moved again during the post, the newer row stays for the next call.
    db.run("DELETE FROM lan_sessions_to_tell WHERE request_id=?1 AND activity_session_id=?2",
           moved.request_id, moved.activity_session_id);
  }
}

Json record_moved_sale_session(db::Connection& db, const coordinator::Principal& principal,
                               const Json& body) {
  const auto moved = from_json<MovedSaleSession>(body);
  require(is_uuid(moved.activity_session_id), "Activity session missing.");
  // Ties the sale to the device that the token proved, so a counter can't move another counter's
  // sale.
  require(db.has_row("SELECT 1 FROM coordinator_requests WHERE request_id=?1 AND device_id=?2",
                     moved.request_id, principal.device_id),
          "The coordinator holds no such sale of this counter.");
  ensure_coordinator_table(db);
  // Replacing makes a repeat harmless, as when the reply was lost and the member tells it again.
  db.run("INSERT OR REPLACE INTO lan_sale_sessions VALUES(?1,?2)", moved.request_id,
         moved.activity_session_id);
  return Json::object({{"recorded", true}});
}

std::optional<std::string> moved_sale_session(db::Connection& db, std::string_view request_id) {
  // The table appears with the first recorded move. Until then the query below would fail rather
  // than find nothing.
  if (!db.has_row("SELECT 1 FROM sqlite_master WHERE type='table' AND name='lan_sale_sessions'")) return {};
  return db.find<std::string>("SELECT activity_session_id FROM lan_sale_sessions WHERE request_id=?1",
                              request_id);
}

}  // namespace pos::lan
