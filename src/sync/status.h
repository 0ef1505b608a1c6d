// How far the counter is from the cloud.
#pragma once

#include "base/record.h"
#include "db/app_state.h"
#include "db/connection.h"

namespace pos::sync {

struct OutboxStatus {
  std::int64_t audit_pending = 0;
  std::int64_t queued = 0;
  std::int64_t pending = 0;
  std::int64_t failed = 0;
  std::int64_t conflicts = 0;
  std::int64_t archived = 0;
  std::string device_id;
  bool online = true;
  std::string mesh_notice;      // what the owner must hear of the shop's counters, while it lasts
  std::string books_notice;     // what this counter's books may lack, until an owner has dealt with it
  bool mesh_may_go_on = false;  // the owner may let the shop go on without the sales no copy of its log holds
  std::vector<std::string>
      cashiers_to_sign_in;  // whose saved activity, and the sales behind it, wait for them

  static constexpr auto json() {
    using R = OutboxStatus;
    return record(
        "OutboxStatus", field("auditPending", &R::audit_pending), field("queued", &R::queued),
        field("pending", &R::pending), field("failed", &R::failed), field("conflicts", &R::conflicts),
        field("archived", &R::archived), field("deviceId", &R::device_id), field("online", &R::online),
        field("meshNotice", &R::mesh_notice), field("booksNotice", &R::books_notice),
        field("meshMayGoOn", &R::mesh_may_go_on), field("cashiersToSignIn", &R::cashiers_to_sign_in));
  }
};

struct SyncDebugSnapshot {
  Json::Array outbox;
  Json::Array mutations;

  static constexpr auto json() {
    using R = SyncDebugSnapshot;
    return record("SyncDebugSnapshot", field("outbox", &R::outbox), field("mutations", &R::mutations));
  }
};

OutboxStatus outbox_status(const AppState& state);

// The oldest of the rows behind those counts.
SyncDebugSnapshot sync_debug_snapshot(const AppState& state);

// Puts rows that a run left in flight back among the waiting ones. A run that is still under way is not
// disturbed: it records each outcome by the row's id.
void reset_interrupted_sync_rows(db::Connection& db);

}  // namespace pos::sync
