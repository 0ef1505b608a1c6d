/*
 * Opens what the steps of a run share, and tallies their outcomes.
 */
#include "sync/session.h"

#include "auth/token_store.h"
#include "db/device.h"

namespace pos::sync {

// Members are initialized in the order the header declares them: db must come before device_id,
// which is read through it.
SyncSession::SyncSession(const AppState& app_state)
    : state(app_state), db(db::open_db(state.db_path)), device_id(db::ensure_device_id(db)) {}

std::string SyncSession::token() {
  return required(auth::live_access_token(state, db),
                  "No live token available. Sign in online before syncing.");
}

// Each call raises attempted and exactly one of the other three.
void SyncRunResult::count(Outcome outcome) {
  ++attempted;
  if (outcome == Outcome::kSynced) ++synced;
  if (outcome == Outcome::kFailed) ++failed;
  if (outcome == Outcome::kConflict) ++conflicts;
}

}  // namespace pos::sync
