// What the steps of a sync run share.
#pragma once

#include <string>

#include "base/record.h"
#include "db/app_state.h"
#include "db/connection.h"

namespace pos::sync {

struct SyncSession {
  explicit SyncSession(const AppState& app_state);

  // The access token in force now: any step, or any other thread, may have renewed it.
  std::string token();

  const AppState& state;
  db::Connection db;
  const std::string device_id;
};

enum class Outcome { kSynced, kFailed, kConflict };

struct SyncRunResult {
  std::int64_t attempted = 0;
  std::int64_t synced = 0;
  std::int64_t failed = 0;
  std::int64_t conflicts = 0;

  void count(Outcome outcome);

  static constexpr auto json() {
    using R = SyncRunResult;
    return record("SyncRunResult", field("attempted", &R::attempted), field("synced", &R::synced),
                  field("failed", &R::failed), field("conflicts", &R::conflicts));
  }
};

// For bookkeeping that must not end a run: a row that misses such a write is simply handled again.
void try_write(db::Connection& db, std::string_view sql, const auto&... arguments) {
  try {
    db.run(sql, arguments...);
  } catch (const db::DatabaseError&) {
    return;
  }
}

}  // namespace pos::sync
