/*
 * Pulls the cloud's changes page by page from the stored cursor and applies each page in one
 * transaction. That transaction also records the acknowledgement owed for the page, and the cursor
 * moves only after the cloud has accepted it. If the program stops in between, the next pull
 * starts by sending the acknowledgement that is still owed, so the applied page is not fetched
 * again. The cursor lives in device_sync_state and is read afresh for each page.
 */
#include "sync/pull/changes_feed.h"

#include <algorithm>

#include "api/request.h"
#include "base/debug_log.h"
#include "catalog/store.h"
#include "db/device.h"
#include "sync/pull/apply_change.h"
#include "sync/pull/batch_seed.h"

namespace pos::sync {
namespace {

struct Page {
  std::optional<std::string> store_id;
  Json::Array changes;  // in the order of their versions
  bool has_more = false;
};

std::int64_t version_of(const Json& change) {
  // A version that cannot be read counts as 0, so such a change sorts to the front and cannot move
  // the cursor.
  return json_value_as_i64(change["version"]).value_or(0);
}

void log_stage(const char* stage, const char* key, Json value, const Stopwatch& stopwatch) {
  write_debug_entry("sync.stage",
                    Json::object({{"stage", stage}, {key, value}, {"durationMs", stopwatch.elapsed_ms()}}));
}

std::int64_t read_cursor(SyncSession& session) {
  return session.db
      .find<std::int64_t>("SELECT last_pulled_version FROM device_sync_state WHERE device_id=?1",
                          session.device_id)
      .value_or(0);
}

// Sends the acknowledgement that is owed, if one is, and moves the cursor to it.
void deliver_pending_ack(SyncSession& session) {
  const auto pending = session.db.find_non_null<std::int64_t>(
      "SELECT pending_ack_version FROM device_sync_state WHERE device_id=?1", session.device_id);
  if (!pending) return;
  // When the cursor has already reached the pending version there is nothing to tell the cloud,
  // and the update below only clears the debt. If the post throws, the debt stays for the next
  // pull.
  if (*pending > read_cursor(session)) {
    const auto store_id = session.db.find_non_null<std::string>(
        "SELECT pending_ack_store_id FROM device_sync_state WHERE device_id=?1", session.device_id);
    api::post_json(session.state, "/merchant/desktop/sync/ack", session.token(),
                   Json::object({{"deviceId", session.device_id},
                                 {"storeId", store_id},
                                 {"appliedVersion", std::to_string(*pending)}}));
  }
  // MAX keeps the cursor from going back when the pending version is the lower one.
  session.db.run(R"(
      UPDATE device_sync_state
      SET last_pulled_version=MAX(last_pulled_version,?2), last_acked_version=MAX(last_acked_version,?2),
          pending_ack_version=NULL, pending_ack_store_id=NULL, last_sync_error=NULL,
          last_sync_at=CURRENT_TIMESTAMP, updated_at=CURRENT_TIMESTAMP
      WHERE device_id=?1)",
                 session.device_id, pending);
}

Page fetch_page(SyncSession& session, std::int64_t cursor) {
  const auto store_id = db::current_store_id(session.db, session.device_id);
  auto path = "/merchant/desktop/sync/changes?deviceId=" + api::percent_encode_bytes(session.device_id);
  if (store_id) path += "&storeId=" + api::percent_encode_bytes(*store_id);
  path += "&afterVersion=" + std::to_string(cursor) + "&limit=500";

  const Stopwatch stopwatch;
  const auto reply = api::get_json(session.state, path, session.token());
  log_stage("delta_fetch", "afterVersion", cursor, stopwatch);

  // The cloud's answer on which store the device belongs to wins over the local one, which is used
  // only when the reply names none.
  const auto assigned = reply["device"]["storeId"].as_string();
  Page page{assigned ? assigned : store_id, reply["changes"].items(), reply["hasMore"] == true};
  // Sorting makes the last change the newest, on which apply_page relies. It is stable, so changes
  // with equal versions keep the order in which they came.
  std::ranges::stable_sort(page.changes, {}, version_of);
  return page;
}

// Says whether the page held anything newer than the cursor, and so must be acknowledged.
bool apply_page(SyncSession& session, const Page& page, std::int64_t cursor) {
  // Comes before the changes, since receipt settings that name no store look up the device's
  // current one. An empty page still binds the device.
  if (page.store_id) catalog::bind_device_to_store(session.db, session.device_id, *page.store_id);
  if (page.changes.empty()) return false;

  const Stopwatch stopwatch;
  const auto newest = version_of(page.changes.back());
  auto transaction = session.db.begin_immediate();
  for (const auto& change : page.changes) apply_cloud_change(session.db, change);
  // A page at or below the cursor is still written but leaves no debt: with the cursor at 100, a
  // newest version of 100 needs no acknowledgement, while 101 does.
  if (newest > cursor) {
    session.db.run(R"(
        UPDATE device_sync_state
        SET pending_ack_version=?2, pending_ack_store_id=?3, last_sync_error=NULL, updated_at=CURRENT_TIMESTAMP
        WHERE device_id=?1)",
                   session.device_id, newest, page.store_id);
  }
  transaction.commit();
  if (newest > cursor) log_stage("delta_apply", "records", page.changes.size(), stopwatch);
  return newest > cursor;
}

}  // namespace

void pull_cloud_changes(SyncSession& session) {
  // Must come before the seed. If the seed moved the cursor from 80 back to 40 and a pending 90
  // were delivered afterwards, MAX would lift it to 90 and the changes from 41 on would not be
  // replayed.
  deliver_pending_ack(session);
  // Comes before the first read of the cursor, which the seed may move back.
  if (const auto store_id = catalog::read_pharmacy_store_id(session.db)) pull_batch_seed(session, *store_id);

  for (bool has_more = true; has_more;) {
    const auto cursor = read_cursor(session);
    const auto page = fetch_page(session, cursor);
    if (apply_page(session, page, cursor)) {
      const Stopwatch stopwatch;
      deliver_pending_ack(session);
      log_stage("delta_ack", "records", page.changes.size(), stopwatch);
    }
    has_more = page.has_more;
    // A page that promises more but leaves the cursor in place would be fetched again forever, so
    // the pull stops with an error. On the last page a cursor that stays put is normal.
    require(!has_more || read_cursor(session) > cursor,
            "Backend changes feed did not advance its applied version.");
  }
}

}  // namespace pos::sync
