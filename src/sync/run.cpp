/*
 * Brings the counter and the cloud together, one caller at a time. Both entries take the same
 * lock, seed the catalog and register the device through a session before their own work.
 */
#include "sync/run.h"

#include "catalog/pull.h"
#include "mesh/cloud_stock.h"
#include "sync/pull/changes_feed.h"
#include "sync/pull/registration.h"
#include "sync/push/mutations.h"
#include "sync/push/outbox.h"
#include "sync/status.h"

namespace pos::sync {
namespace {

std::mutex sync_writer_lock;

}  // namespace

SyncRunResult run_outbox_sync(const AppState& state) {
  const std::lock_guard lock(sync_writer_lock);
  catalog::ensure_catalog_seeded(state);
  SyncSession session(state);
  // Under the lock no other run of this process is pushing, so rows still in flight were left by
  // one that ended early.
  reset_interrupted_sync_rows(session.db);
  retire_legacy_register_events(session.db);
  register_sync_device(session);

  SyncRunResult result;
  push_sync_mutations(session, result);
  push_outbox_events(session, result);
  // With five attempts and none synced, the second pull is left out.
  if (result.synced > 0) pull_cloud_changes(session);
  return result;
}

Json refresh_management_cache(const AppState& state) {
  const std::lock_guard lock(sync_writer_lock);
  catalog::ensure_catalog_seeded(state);
  {
    // Closed before the counters' stock is refreshed, which waits on the cloud with no lease held.
    SyncSession session(state);
    register_sync_device(session);
  }

  auto result = Json::object({{"databaseUpdated", true}, {"stockReady", false}, {"stockError", nullptr}});
  try {
    result.set("stockReady", mesh::sync_mesh_stock(state));
  } catch (const Error& error) {
    // A failed stock refresh is reported beside stockReady=false instead of thrown; a failure
    // before it still reaches the caller.
    result.set("stockError", error.text());
  }
  return result;
}

}  // namespace pos::sync
