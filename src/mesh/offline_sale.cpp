/*
 * Bills a sale on this counter by running the coordinator's own validation and deferred-sale steps
 * against a throwaway in-memory store, filled from this counter's view of the stock. A request is
 * first looked for in the journal, then among the forgotten sales, then in the outbox, and a match
 * gets its earlier reply. Only a new sale reaches the scratch store, and what lasts of it is its
 * row in mesh_offline_sales.
 */
#include "mesh/offline_sale.h"

#include <algorithm>

#include "base/time.h"
#include "coordinator/allocation.h"
#include "coordinator/deferred_sale.h"
#include "coordinator/forgetting.h"
#include "coordinator/refusal.h"
#include "coordinator/stock.h"
#include "coordinator/store.h"
#include "mesh/stock_view.h"

namespace pos::mesh {
namespace {

using coordinator::CoordinatorState;
using coordinator::StockRow;

std::optional<Json> find_journalled_reply(db::Connection& db, const pricing::SaleCall& call) {
  const auto command =
      db.find<Json>("SELECT command_json FROM mesh_offline_sales WHERE request_id=?1", call.request_id);
  if (!command) return std::nullopt;
  const Json& reply = (*command)["canonical"]["reply"];
  // The same request id with other input is a different sale, so it throws rather than handing
  // back a reply that does not fit it.
  if (reply["inputHash"].text() != pricing::sale_input_hash(call.input))
    throw coordinator::IdempotencyConflict();
  return reply;
}

coordinator::Principal identify(const Config& config, const CounterSaleRequest& request) {
  const auto& register_id = request.sale.input.register_id;
  // The register is tested for presence before it is read, and the request must name this very
  // counter and a register that it bills on.
  pricing::refuse_unless(request.node_id == config.node_id && register_id && config.bills_on(*register_id),
                         "INVALID_COUNTER_IDENTITY");
  return {config.scope(), config.own_member()->device_id, *register_id};
}

std::set<std::string> products_of(const pricing::CompleteSaleInput& input) {
  std::set<std::string> ids;
  for (const auto& item : input.items) ids.insert(item.product_id);
  return ids;
}

// A store that holds the view's rows, and sells those that this counter's catalogue holds as active.
CoordinatorState open_scratch_store(db::Connection& db, const Config& config,
                                    const std::vector<StockRow>& view) {
  auto scratch = coordinator::open_memory_coordinator_store(config.scope());
  scratch.members = config.nodes;
  if (!view.empty()) coordinator::seed_authority_stock(scratch.store, scratch.scope, view);
  for (const auto& row : view) {
    if (coordinator::is_product_active(db, row.product_id)) coordinator::add_product(scratch, row.product_id);
  }
  return scratch;
}

// The rows that the sale draws on, as they were before it. Every replica checks the sale against these.
std::vector<StockRow> continuity_stock(std::vector<StockRow> view, const coordinator::SaleRequest& request) {
  std::erase_if(view, [&](const StockRow& row) {
    return std::ranges::none_of(request.stock, [&](const auto& line) { return line.draws_on(row); });
  });
  return view;
}

}  // namespace

Json handle_counter_sale(CoordinatorState& state, db::Connection& db, const Config& config,
                         const CounterSaleRequest& request, StockFigures figures) {
  const auto& call = request.sale;
  // Asked before the stock is viewed, so a repeat gets its reply even if the goods have since run
  // out.
  if (auto reply = find_journalled_reply(db, call)) return std::move(*reply);
  const auto view = view_stock_of(state, db, products_of(call.input), figures);
  const auto principal = identify(config, request);
  const std::string day = business_date();
  if (coordinator::is_copy_of_forgotten_sale(state, principal, call.request_id,
                                             pricing::sale_input_hash(call.input)))
    return coordinator::replay_forgotten_sale(state.store, principal, call, day).reply;
  if (coordinator::outbox_holds(state.store, call.request_id)) {
    // A request that the outbox holds should validate as a Replay; std::get throws on any other
    // outcome, so it cannot be billed twice here.
    return std::get<coordinator::Replay>(
               coordinator::validate_counter_sale(state.store, db, principal, call, day))
        .reply;
  }

  auto scratch = open_scratch_store(db, config, view);
  auto outcome = coordinator::validate_counter_sale(scratch.store, db, principal, call, day);
  auto* sale = std::get_if<coordinator::Sale>(&outcome);
  pricing::refuse_unless(sale != nullptr, "INVALID_LOCAL_RECEIPT");
  // Taken from the view, not from scratch, whose stock the sale is about to change, and set before
  // the command is written so that the journal carries it.
  sale->canonical.set("continuityStock", to_json(continuity_stock(view, sale->request)));
  seal_with_origin(*sale, request);
  Json reply = coordinator::refusing_sale([&] { return coordinator::apply_deferred_sale(scratch, *sale); });
  // Reached only if applying the sale did not throw, so a refused sale leaves no row. The stored
  // command holds the reply that find_journalled_reply returns.
  db.run("INSERT INTO mesh_offline_sales(request_id,command_json) VALUES(?1,?2)", call.request_id,
         coordinator::write_command_json(coordinator::Deferred{*sale}));
  return reply;
}

bool journal_comes_first(db::Connection& db, std::string_view request_id) {
  // A sale's own row counts even once imported, other rows only until then. With A imported and B
  // waiting, A, B and a new C all stay off the leader; once B is imported, C may go to it.
  return db.has_row("SELECT 1 FROM mesh_offline_sales WHERE request_id=?1 OR imported=0", request_id);
}

}  // namespace pos::mesh
