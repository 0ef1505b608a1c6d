#include "sales/complete_sale.h"

#include <mutex>

#include "activity/delivery/carried_over_cart.h"
#include "activity/left_behind.h"
#include "activity/sale_events.h"
#include "base/text.h"
#include "catalog/store.h"
#include "journal/pending_attempt.h"
#include "journal/sale_ledger.h"
#include "pricing/line_contracts.h"
#include "pricing/refusal.h"
#include "sales/coordinator_link.h"
#include "sales/fiscal.h"
#include "sales/sale_store.h"
#include "sales/stage_log.h"

namespace pos::sales {
namespace {

using pricing::CompleteSaleInput;

// The cashier and the recovery worker take turns. Otherwise one could free the cart while the other's request
// is on its way, or freeze it again behind a sale that is over.
std::mutex commit_lock;

// Checks the sale once and binds its request id to it. A retry passes without the checks, since the
// coordinator may have confirmed it by now, whatever has changed here. Another input may take the id over
// only while no coordinator can hold a sale under it: a power cut or a refusal before the attempt was
// stored would otherwise lock the edited cart out of its own id.
void record_sale_intent(db::Connection& db, const CompleteSaleInput& input) {
  static std::mutex sale_ledger_lock;
  const std::lock_guard lock(sale_ledger_lock);
  const auto request_id = required(input.request_id, "Missing durable sale ID");
  const auto input_hash = pricing::sale_input_hash(input);

  if (const auto authorised_hash = journal::read_sale_intent_hash(db, request_id)) {
    if (*authorised_hash == input_hash) {
      // Without an attempt nothing is claimed, and nothing has kept the cart from changing since.
      if (!journal::read_mesh_attempt(db)) check_sale_can_be_stored(db, input, request_id);
      return;
    }
    require(!journal::may_be_with_coordinator(db, request_id), "IDEMPOTENCY_KEY_CONFLICT");
  }
  // A cart that came back with a backup that was put back may carry the id of a sale that the counter which
  // went on from the copy made: nothing of this one is claimed, and the page takes a new id for it.
  pricing::refuse_unless(!activity::is_left_behind(db, request_id), pricing::kSaleIdTaken);
  catalog::require_store_configuration(db);
  activity::check_cart_owner(db, input);
  pricing::validate_sale_item_contracts(db, input);
  check_sale_can_be_stored(db, input, request_id);
  journal::insert_sale_intent(db, request_id, input_hash);
}

// A counter that alone uploads its sales may sell under the cart's number now and decide at the upload, once
// the cloud has heard the cart's activity; elsewhere another counter may send it under that number first.
void take_unheard_number(const AppState& state, const std::string& request_id) {
  auto db = db::open_db(state.db_path);
  pricing::refuse_unless(active_coordinator_link(db).uploads_own_sales_alone(db),
                         pricing::kSaleIdUnconfirmed);
  activity::note_sold_before_heard(db, request_id);
}

pricing::CompleteSaleResult authorise_and_commit(const AppState& state, const CompleteSaleInput& input) {
  validate_fiscal_buyer(input.fiscal_buyer);
  const Stopwatch started;
  if (activity::goes_unheard_by_the_cloud(state, input.activity_session_id, input.request_id))
    take_unheard_number(state, *input.request_id);
  const auto lease = db::enter_maintenance_gate();
  auto db = db::open_db(state.db_path);  // one for all steps: opening costs more than most of them
  const auto& link = active_coordinator_link(db);
  link.check_sale_ready(state, db, input);
  {
    const StageLog stage("authorization", started);
    record_sale_intent(db, input);
  }
  const StageLog stage(link.commit_stage(), Stopwatch(), started);
  const std::lock_guard turn(commit_lock);
  return link.commit_sale(state, db, input);
}

// Only an attempt that is exactly what was authorised may be submitted again.
std::optional<CompleteSaleInput> read_authorised_attempt(db::Connection& db) {
  const auto attempt = journal::read_mesh_attempt(db);
  if (!attempt) return std::nullopt;
  auto input = from_json<CompleteSaleInput>(attempt->payload["input"]);
  if (!input.request_id ||
      journal::read_sale_intent_hash(db, *input.request_id) != pricing::sale_input_hash(input))
    return std::nullopt;
  return input;
}

bool is_sale_pending(const AppState& state) {
  try {
    auto db = db::open_db(state.db_path);
    return journal::read_mesh_attempt(db).has_value();
  } catch (const Error&) {
    return false;
  }
}

}  // namespace

pricing::CompleteSaleResult complete_sale(const AppState& state, const CompleteSaleInput& input) {
  try {
    return authorise_and_commit(state, input);
  } catch (const std::exception& failure) {
    if (contains(failure.what(), "[SALE_PENDING]") || !is_sale_pending(state)) throw;
    throw Error(std::string("[SALE_PENDING] ") + failure.what());
  }
}

void finish_pending_sale(const AppState& state) {
  const std::unique_lock turn(commit_lock, std::try_to_lock);
  if (!turn) return;
  auto db = db::open_db(state.db_path);
  if (const auto input = read_authorised_attempt(db))
    active_coordinator_link(db).commit_sale(state, db, *input);
}

}  // namespace pos::sales
