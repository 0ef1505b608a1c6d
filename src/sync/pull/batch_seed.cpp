/*
 * Replaces a store's batches with a snapshot that the cloud sends in pages. The pages first go
 * into a stage table, each in its own transaction, and the live rows are swapped in one further
 * transaction once the last page is in. A failed download thus leaves the live batches as they
 * were. The seed version recorded in pharmacy_config ties the two halves together: it decides how
 * far the cursor moves back and whether the store counts as seeded.
 */
#include "sync/pull/batch_seed.h"

#include "api/request.h"
#include "catalog/batches.h"
#include "sync/pull/apply_change.h"

namespace pos::sync {
namespace {

Json fetch_page(SyncSession& session, const std::string& store_id,
                const std::optional<std::string>& after_id) {
  auto path = "/merchant/desktop/batches/seed?storeId=" + api::percent_encode_bytes(store_id) + "&limit=500";
  if (after_id) path += "&afterId=" + api::percent_encode_bytes(*after_id);
  auto page = api::get_json(session.state, path, session.token());
  require(page["storeId"] == store_id, "Batch seed store mismatch");
  return page;
}

void stage_page(db::Connection& db, const std::string& store_id, const Json& page) {
  require(page["batches"].is_array(), "Missing batch seed rows");
  auto transaction = db.begin_immediate();
  for (const auto& batch : page["batches"].items()) {
    require(batch["storeId"] == store_id, "Batch row store mismatch");
    // A batch that turns up on two pages is kept once, in its later form.
    db.run("INSERT OR REPLACE INTO inventory_batch_stage(store_id,id,payload_json) VALUES(?1,?2,?3)",
           store_id, required(batch["id"].as_string(), "Missing batch UUID"), batch.dump());
  }
  transaction.commit();
}

void clear_stage(db::Connection& db, const std::string& store_id) {
  db.run("DELETE FROM inventory_batch_stage WHERE store_id=?1", store_id);
}

// Returns the version of the snapshot.
std::int64_t stage_snapshot(SyncSession& session, const std::string& store_id) {
  // Clears what an earlier, interrupted download left behind, which would otherwise be swapped in
  // with the new rows.
  clear_stage(session.db, store_id);
  std::optional<std::string> after_id;
  auto page = fetch_page(session, store_id, after_id);
  // Taken from the first page only. Changes made while the later pages load have higher versions,
  // so the feed brings them again.
  const auto version = required(json_value_as_i64(page["seedVersion"]), "Missing seedVersion");
  // Keeps a version that is already recorded. With 40 recorded and a snapshot at 55, the cursor
  // later goes back to 40 at most, so the feed replays more rather than less.
  session.db.run("UPDATE pharmacy_config SET seed_version=COALESCE(seed_version,?1) WHERE store_id=?2",
                 version, store_id);
  while (true) {
    stage_page(session.db, store_id, page);
    if (!required(page["hasMore"].as_bool(), "Missing seed hasMore")) return version;
    const auto next = required(page["nextAfterId"].as_string(), "Missing seed nextAfterId");
    // A page that ends where the last one did would be fetched again without end.
    require(next != after_id, "Batch seed did not advance");
    after_id = next;
    page = fetch_page(session, store_id, after_id);
  }
}

void replace_batches(SyncSession& session, const std::string& store_id, std::int64_t version) {
  auto& db = session.db;
  auto transaction = db.begin_immediate();
  db.run("DELETE FROM inventory_batches WHERE store_id=?1", store_id);
  for (const auto& row :
       db.query("SELECT payload_json FROM inventory_batch_stage WHERE store_id=?1", store_id)) {
    catalog::upsert_inventory_batch(db, row.parsed_json(0), version);
  }
  // The recorded version is gone when a new seed was asked for meanwhile; that request stands.
  const auto recorded =
      db.find_non_null<std::int64_t>("SELECT seed_version FROM pharmacy_config WHERE store_id=?1", store_id);
  // MIN only moves the cursor back: with version 40, a cursor at 90 becomes 40 and one at 30
  // stays.
  db.run(R"(UPDATE device_sync_state
            SET last_pulled_version=MIN(last_pulled_version,?2), last_acked_version=MIN(last_acked_version,?2)
            WHERE device_id=?1)",
         session.device_id, recorded.value_or(version));
  // Without a recorded version the store stays unseeded, and the next pull fetches a new snapshot.
  db.run("UPDATE pharmacy_config SET seeded=?2 WHERE store_id=?1", store_id, recorded.has_value());
  // Runs after the new batches are in, as it looks them up by id. Reservations of sales that are
  // not yet SYNCED stay.
  db.run(R"(DELETE FROM sale_batch_reservations
            WHERE EXISTS(SELECT 1 FROM sales WHERE id=sale_id AND sync_state='SYNCED')
              AND EXISTS(SELECT 1 FROM inventory_batches WHERE id=batch_id AND store_id=?1))",
         store_id);
  clear_stage(db, store_id);
  transaction.commit();
}

}  // namespace

void pull_batch_seed(SyncSession& session, const std::string& store_id) {
  if (session.db.value<bool>("SELECT seeded FROM pharmacy_config WHERE store_id=?1", store_id)) return;
  // The download ends before replace_batches starts, so no write transaction is open while the
  // network is awaited.
  replace_batches(session, store_id, stage_snapshot(session, store_id));
}

}  // namespace pos::sync
