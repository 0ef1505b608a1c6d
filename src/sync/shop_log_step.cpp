/*
 * Lets an owner have the running mesh engine go on, then records that in the books and the audit.
 */
#include "sync/shop_log_step.h"

#include "mesh/books_gap.h"
#include "mesh/engine.h"
#include "sync/owner_audit.h"

namespace pos::sync {
namespace {

constexpr OwnerRefusals kRefusals{"Sign in as owner to let the shop go on without the lost sales.",
                                  "Only the store owner can let the shop go on without the lost sales."};

}  // namespace

void go_on_without_the_lost_sales(const AppState& state) {
  {
    // This connection closes with the block, before the engine is asked for anything.
    auto db = db::open_db(state.db_path);
    signed_in_owner_id(db, kRefusals);
  }
  const auto engine = mesh::running_mesh_engine();
  require(engine != nullptr, "This counter does not run with the shop's other counters now.");
  // Taken before the step, so that the audit keeps the notice that led to it.
  const auto notice = engine->notice();
  const auto newest_in_log = engine->go_on_without_what_was_lost();
  auto db = db::open_db(state.db_path);
  // Reached only once the engine has gone on: if it throws, neither the books nor the audit say
  // that it did.
  mesh::note_shop_log_gone_on(db, newest_in_log);
  auto transaction = db.begin_immediate();
  audit_conflict_action(db, "shop-log", "SHOP_LOG_GONE_ON", notice);
  transaction.commit();
}

}  // namespace pos::sync
