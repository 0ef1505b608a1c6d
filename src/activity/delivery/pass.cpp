/*
 * Runs one delivery pass over a fresh database connection and records its outcome. Each step runs
 * even if an earlier one failed, except the second upload, and the first failure is rethrown at
 * the end. That failure's text goes into the single status row, which a pass without failure
 * clears.
 */
#include "activity/delivery/pass.h"

#include <mutex>

#include "activity/delivery/courier.h"
#include "activity/delivery/steps.h"
#include "activity/projection.h"
#include "base/time.h"

namespace pos::activity {
namespace {

// Holds the session token lock while the authorization is stored.
void remember_signed_in_cashier(db::Connection& db) {
  const std::lock_guard lock(auth::session_token_lock());
  auth::remember_cashier_authorization(db);
}

// In the order in which the cloud needs things: a shift's opening first, its closing last.
void run_activity_delivery_pass(const AppState& state, db::Connection& db) {
  remember_signed_in_cashier(db);
  sweep_long_holds(db, unix_millis(now()));

  FirstFailure failure;
  const auto step = [&](auto work) { return failure.attempt([&] { work(state, db); }); };
  step(recover_register_open_requests);
  step(replay_register_openings);
  const bool uploaded = step(upload_activity_events);
  const bool bridged = step(replay_cart_bridges);
  // A confirmed or refused bridge releases its new session, whose events the first upload skipped.
  if (uploaded && bridged) step(upload_activity_events);  // for those that waited behind a bridge
  step(replay_refund_receipts);
  step(replay_owner_reviews);
  step(replay_register_closings);
  failure.throw_if_any();
}

// `IS NOT` also compares nulls, so an unchanged message, or none again, causes no write.
void write_status(db::Connection& db, std::optional<std::string_view> failure) {
  db.run(
      "INSERT INTO desktop_activity_status(id,message) VALUES(1,?1) "
      "ON CONFLICT(id) DO UPDATE SET message=?1 WHERE message IS NOT ?1",
      failure);
}

}  // namespace

void deliver_cashier_activity(const AppState& state) {
  static std::mutex activity_writer_lock;
  const std::lock_guard lock(activity_writer_lock);
  auto db = db::open_db(state.db_path);
  try {
    run_activity_delivery_pass(state, db);
  } catch (const Error& failure) {
    write_status(db, failure.text());
    throw;
  }
  write_status(db, std::nullopt);
}

}  // namespace pos::activity
