/*
 * Lets the signed-in owner list the counters that hold up the mesh and set aside the open sales of
 * a lost one. Settling checks the confirmation, the reason, the lock and the owner before it
 * touches the mesh, then handles the sales one by one. Each sale has its own audit transaction, so
 * an error midway leaves the earlier sales settled and audited.
 */
#include "sync/lost_counters.h"

#include <mutex>

#include "base/text.h"
#include "db/gate.h"
#include "mesh/engine.h"
#include "mesh/lost_counters.h"
#include "sync/owner_audit.h"

namespace pos::sync {
namespace {

constexpr OwnerRefusals kSettleRefusals{"Sign in as owner to settle a lost counter's sales.",
                                        "Only the store owner can settle a lost counter's sales."};

std::string owner_id(const AppState& state) {
  auto db = db::open_db(state.db_path);
  return signed_in_owner_id(db, kSettleRefusals);
}

std::shared_ptr<mesh::MeshHandle> mesh_engine() {
  auto engine = mesh::running_mesh_engine();
  require(engine != nullptr, "This counter is not part of a counter mesh.");
  return engine;
}

// Written once the log holds the set-aside, so that the audit never tells of one that did not happen.
void audit_settled(const AppState& state, const coordinator::LicensedSale& sale, Json entry) {
  // The gate and the connection are held for one audit row only, not while the mesh engine works
  // on the next sale.
  const auto guard = db::enter_maintenance_gate();
  auto db = db::open_db(state.db_path);
  auto transaction = db.begin_immediate();
  entry.set("previousError", sale.conflict ? Json(*sale.conflict) : Json());
  audit_conflict_action(db, sale.request_id, "SETTLE_LOST_COUNTER_SALE", entry.dump());
  transaction.commit();
}

}  // namespace

Json list_lost_counters(const AppState& state) {
  // Called for its check alone; it throws unless the owner is signed in.
  owner_id(state);
  return to_json(mesh::list_holding_counters(*mesh_engine()));
}

std::int64_t settle_lost_counter(const AppState& state, const std::string& node_id, const std::string& reason,
                                 bool confirmed) {
  require(confirmed, "Owner confirmation is required. Settled sales stay unsynced on this counter.");
  require(is_valid_reason(reason), "Enter a reason (5-500 characters).");
  static std::mutex settling;  // so that a double click audits each sale once
  // A second call does not wait for the first. It is refused at once, as waiting would only have
  // it work from a list that the first call has changed.
  const std::unique_lock lock(settling, std::try_to_lock);
  require(lock.owns_lock(), "A lost counter is already being settled. Refresh before continuing.");
  const auto entry = Json::object({{"actorUserId", owner_id(state)}, {"reason", trim(reason)}});
  const auto engine = mesh_engine();
  const auto sales = mesh::find_sales_to_settle(*engine, node_id);
  for (const auto& sale : sales) {
    mesh::set_aside_sale(*engine, sale.request_id);
    audit_settled(state, sale, entry);
  }
  return std::ssize(sales);
}

}  // namespace pos::sync
