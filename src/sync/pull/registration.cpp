/*
 * Builds the device's description from local tables, posts it, stores the binding and then starts
 * the pull. The two halves fail differently: a failed announcement is rethrown under a prefix and
 * no pull starts, while a failed pull leaves its text in device_sync_state before the same error
 * goes on to the caller. The pull comes after the upsert, so the device's row already exists when
 * that text has to be written.
 */
#include "sync/pull/registration.h"

#include "auth/tokens.h"
#include "base/debug_log.h"
#include "db/device.h"
#include "sync/pull/changes_feed.h"

namespace pos::sync {
namespace {

// The open session's register, else the one last announced.
Json describe_device(SyncSession& session) {
  const auto store_id = db::current_store_id(session.db, session.device_id);
  // Id and name fall back separately: an open session with a null name still gives its id, paired
  // with the bound name or 'Desktop POS'. The latest opened session wins if several are open.
  const auto row = session.db.row(R"(
      WITH open AS (SELECT register_id, register_name FROM register_sessions WHERE status='OPEN'
                    ORDER BY datetime(opened_at) DESC LIMIT 1),
           bound AS (SELECT register_id, register_name FROM device_sync_state WHERE device_id=?1)
      SELECT COALESCE((SELECT register_id FROM open), (SELECT register_id FROM bound)),
             COALESCE((SELECT register_name FROM open), (SELECT register_name FROM bound), 'Desktop POS'))",
                                  session.device_id);
  return Json::object({{"deviceId", session.device_id},
                       {"storeId", store_id},
                       {"registerId", row.optional_text(0)},
                       {"name", row.text(1)}});
}

void announce_device(SyncSession& session, std::string token) {
  const auto sent = describe_device(session);
  const auto reply = auth::post_json_with_token_refresh(session.state, "/merchant/desktop/sync/devices",
                                                        token, sent, auth::kOn401InSync);
  const auto& device = reply.contains("device") ? reply["device"] : reply;
  // A field that the reply does not give as a string falls back to the value that was sent.
  const auto confirmed = [&](std::string_view key) {
    return (device[key].is_string() ? device : sent)[key].as_string();
  };
  // The zero versions serve a first insert only. On conflict both stay out of the SET list, so
  // announcing again does not send the cursor back to the start. Null ids leave the stored ones in
  // place.
  session.db.run(R"(
      INSERT INTO device_sync_state(device_id,store_id,register_id,register_name,last_pulled_version,
                                    last_acked_version,last_sync_at)
      VALUES(?1,?2,?3,?4,0,0,CURRENT_TIMESTAMP)
      ON CONFLICT(device_id) DO UPDATE
      SET store_id=COALESCE(?2,store_id), register_id=COALESCE(?3,register_id), register_name=?4,
          last_sync_at=CURRENT_TIMESTAMP, updated_at=CURRENT_TIMESTAMP)",
                 session.device_id, confirmed("storeId"), confirmed("registerId"), sent["name"].text());
}

}  // namespace

void register_sync_device(SyncSession& session) {
  const Stopwatch stopwatch;
  const auto token = session.token();
  try {
    announce_device(session, token);
  } catch (const Error& error) {
    throw Error(std::string("Device/register sync failed: ") + error.what());
  }
  write_debug_entry("sync.stage",
                    Json::object({{"stage", "device_registration"}, {"durationMs", stopwatch.elapsed_ms()}}));

  try {
    pull_cloud_changes(session);
  } catch (const Error& error) {
    try_write(
        session.db,
        "UPDATE device_sync_state SET last_sync_error=?1,updated_at=CURRENT_TIMESTAMP WHERE device_id=?2",
        error.text(), session.device_id);
    throw;
  }
}

}  // namespace pos::sync
