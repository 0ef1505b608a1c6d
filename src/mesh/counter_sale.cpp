#include "mesh/counter_sale.h"

#include <algorithm>
#include <thread>

#include "auth/session.h"
#include "coordinator/refusal.h"
#include "journal/pending_attempt.h"
#include "journal/sale_ledger.h"
#include "mesh/cloud_stock.h"
#include "mesh/copy_stock.h"
#include "mesh/engine.h"
#include "mesh/offline_sale.h"
#include "mesh/receipts.h"
#include "mesh/replica/restore_timings.h"
#include "sales/sale_store.h"
#include "sales/stage_log.h"

namespace pos::mesh {
namespace {

using namespace std::chrono_literals;
using pricing::CompleteSaleInput;

constexpr auto kRetryPause = 500ms;
// A counter that has just started knows no leader for a few ticks; it asks again as soon as it knows one.
constexpr auto kLeaderWatch = 10ms;

bool is_transient_mesh_error(std::string_view text) {
  const auto prefixes = {"Shop counters are reconnecting",
                         "Shop counters are choosing",
                         "Shop counters are taking the cloud's stock",
                         "Counter connection interrupted",
                         "Counter connection unavailable",
                         "Another billing counter is reconnecting",
                         "Counters are busy",
                         "Leader is changing",
                         "This counter is not the active connection"};
  return std::ranges::any_of(prefixes, [&](const char* prefix) { return text.starts_with(prefix); });
}

// A failure of `work` leaves the sale pending, and says so.
template <class Work>
auto or_pending(std::string_view lead, Work work) {
  try {
    return work();
  } catch (const Error& failure) {
    throw Error(std::string(lead) + failure.what());
  }
}

std::shared_ptr<MeshHandle> engine_for(const AppState& app, db::Connection& db,
                                       const std::string& register_id) {
  ensure_mesh_engine(app, db, register_id, Enrolment::kRefused);
  auto engine = running_mesh_engine();
  require(engine != nullptr, "Counter network starting");
  return engine;
}

bool knows_a_leader(const MeshHandle& engine) {
  return engine.solo || engine.leader_id != 0;
}

void pause_before_retry(const MeshHandle& engine, bool knew_a_leader) {
  if (knew_a_leader) return std::this_thread::sleep_for(kRetryPause);
  const auto until = std::chrono::steady_clock::now() + kRetryPause;
  while (!knows_a_leader(engine) && !engine.stop.stop_requested() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(kLeaderWatch);
}

// None when no leader could be reached. The sales that the database holds and the log lost are offered to it
// first, so that they count against the stock before this one; one it refuses now, the cloud cycle offers
// again.
std::optional<Json> submit_with_retry(MeshHandle& engine, const Json& request) {
  const Stopwatch started;
  for (;;) {
    const bool knew_a_leader = knows_a_leader(engine);
    try {
      if (!engine.offered_held_sales) take_back_held_sales(engine);
      return engine.submit_to_leader(request);
    } catch (const Error& failure) {
      if (!is_transient_mesh_error(failure.text())) throw;
    }
    if (engine.stop.stop_requested() || started.elapsed() >= kSaleRetryWindow) return std::nullopt;
    pause_before_retry(engine, knew_a_leader);
  }
}

// After the owner let the shop go on without the sales that its log lost, or the cloud showed that this
// counter's files went back, this counter's own view may still count the units that those sales took; the
// shop's leader takes the cloud's figures first, in a few seconds.
void wait_for_the_cloud_stock(MeshHandle& engine) {
  take_the_clouds_word(engine);  // what the cloud said of this sale's own cart counts before it
  const Stopwatch started;
  while ((engine.holds_sales || engine.cloud_found_gone_back) && !engine.stop.stop_requested() &&
         started.elapsed() < kSaleRetryWindow)
    std::this_thread::sleep_for(kLeaderWatch);
}

Json authorise(db::Connection& db, MeshHandle& engine, const CounterSaleRequest& request) {
  const sales::StageLog stage("stock_consensus", Stopwatch());
  wait_for_the_cloud_stock(engine);
  // A counter whose log went back, or may be an old copy, is one of the shop's, and waits for a leader as any
  // other: the leader holds the shop's stock.
  const bool has_shop_stock =
      stock_source(engine, db) != StockSource::kCloud || engine.gone_back || engine.unsure_alone;
  if (has_shop_stock && !journal_comes_first(db, request.sale.request_id)) {
    if (auto reply = submit_with_retry(engine, to_json(request))) return std::move(*reply);
  }
  const auto figures = figures_for_offline_sale(engine);
  return engine.request_engine([request, figures, &config = engine.config](auto& state, auto& own_db) {
    return handle_counter_sale(state, own_db, config, request, figures);
  });
}

Json authorise_or_release(db::Connection& db, MeshHandle& engine, const CounterSaleRequest& request) {
  try {
    return authorise(db, engine, request);
  } catch (const pricing::SaleRefusal&) {
    journal::remove_mesh_attempt(db, request.sale.request_id);
    throw;
  } catch (const Error& failure) {
    // The shop holds another sale under the id, whether the leader said so here or from another counter.
    if (failure.text() == coordinator::IdempotencyConflict::kText) {
      journal::give_up_taken_id(db, request.sale.request_id);
      throw pricing::SaleRefusal(pricing::kSaleIdTaken);
    }
    throw Error(
        "[SALE_PENDING] Sale verification pending. Retry Complete Sale before changing or holding this sale. " +
        std::string(failure.text()));
  }
}

}  // namespace

void check_counter_sale_ready(const AppState& app, db::Connection& db, const CompleteSaleInput& input) {
  if (journal::read_mesh_attempt(db) || db.has_row("SELECT 1 FROM sales WHERE id=?1", input.request_id))
    return;
  const auto engine = engine_for(app, db, required(input.register_id, "Select a register"));
  require(
      stock_source(*engine, db) != StockSource::kNone,
      "Shop stock is synchronizing before billing. Connect this counter to the internet and retry shortly.");
}

pricing::CompleteSaleResult submit_counter_sale(const AppState& app, db::Connection& db,
                                                const CompleteSaleInput& input) {
  // The counter's own record answers for a sale that it holds: the shop's state may have forgotten it since
  // the cloud booked it, and would price it against today's stock.
  if (input.request_id) {
    if (auto stored = sales::read_stored_sale_result(db, *input.request_id)) {
      journal::remove_mesh_attempt(db, *input.request_id);
      return std::move(*stored);
    }
  }
  const auto register_id = required(input.register_id, "Select a register");
  const auto engine = [&] {
    const sales::StageLog stage("mesh_ready", Stopwatch());
    return engine_for(app, db, register_id);
  }();
  const auto request_id =
      required(input.request_id, "Reopen the current sale to create a durable sale identity");
  const auto cashier = journal::store_mesh_attempt(db, request_id, input, auth::signed_in_user_id(db));
  const CounterSaleRequest request{
      {request_id, input}, engine->config.node_id, cashier, journal::has_sale_intent(db, request_id)};
  const Json answer = authorise_or_release(db, *engine, request);

  const auto reply = or_pending("[SALE_PENDING] Sale reply needs verification. Retry the same sale. ",
                                [&] { return from_json<pricing::SaleReply>(answer); });
  require(reply.input_hash == pricing::sale_input_hash(input) && reply.result.sale_id == request_id,
          "[SALE_PENDING] Sale confirmation identity mismatch. Retry the same sale.");
  or_pending("[SALE_PENDING] Sale confirmed; receipt recovery is pending. Retry the same sale. ",
             [&] { sales::record_completed_sale(db, reply); });
  or_pending("[SALE_PENDING] Receipt recovery pending: ", [&] {
    // A retry after the cloud had booked the sale may have brought it back, unacknowledged, into a state that
    // had forgotten it: the cloud's confirmation is then sent again.
    db.run("UPDATE pos_activation_receipts SET mesh_acked=0 WHERE request_id=?1 AND server_id IS NOT NULL",
           request_id);
    journal::remove_mesh_attempt(db, request_id);
  });
  return reply.result;
}

}  // namespace pos::mesh
