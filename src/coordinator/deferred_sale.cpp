#include "coordinator/deferred_sale.h"

#include <algorithm>

#include "coordinator/claims.h"
#include "coordinator/counter_sale.h"
#include "coordinator/forgetting.h"
#include "coordinator/stock.h"
#include "coordinator/store.h"

namespace pos::coordinator {
namespace {

constexpr const char* kInvalidReceipt = "INVALID_DEFERRED_RECEIPT";
constexpr const char* kInvalidStock = "INVALID_DEFERRED_STOCK";

pricing::SaleReply verified_reply(const Sale& sale) {
  auto reply = from_json<pricing::SaleReply>(sale.canonical["reply"]);
  require(reply.result.sale_id == sale.request.request_id &&
              reply.input.register_id == sale.principal.register_id &&
              sale_fingerprint(sale.canonical) == sale.request.sale_fingerprint,
          kInvalidReceipt);
  require(from_json<std::vector<RequestedStock>>(sale.canonical["stock"]) == sale.request.stock &&
              !sale.canonical["originUserId"].text().empty(),
          kInvalidReceipt);
  return reply;
}

std::vector<StockRow> continuity_stock(const Sale& sale) {
  const Json& rows = sale.canonical["continuityStock"];
  return rows.is_null() ? std::vector<StockRow>() : from_json<std::vector<StockRow>>(rows);
}

// Makes the sale again on a scratch store that holds what its counter saw.
void rehearse(const Sale& sale, const pricing::CompleteSaleInput& input, const std::vector<StockRow>& seen) {
  auto scratch = open_memory_coordinator_store(sale.principal.scope);
  seed_state(scratch, seen);
  const auto outcome = validate_replica_counter_sale(scratch.store, sale.principal,
                                                     {sale.request.request_id, input}, sale.day);
  const auto* derived = std::get_if<Sale>(&outcome);
  require(derived != nullptr, kInvalidReceipt);
  require(derived->request.stock == sale.request.stock, kInvalidStock);
  register_coordinator_device(scratch.store, sale.principal);
  claim_and_confirm_sale(scratch.store, sale);
}

// Adds the rows that the store has never heard of, and tells whether its stock covers the sale.
bool prepare_stock_rows(db::Connection& store, const Sale& sale, const std::vector<StockRow>& seen) {
  bool covered = true;
  for (const auto& line : sale.request.stock) {
    const auto row =
        std::ranges::find_if(seen, [&](const StockRow& candidate) { return line.draws_on(candidate); });
    require(row != seen.end(), kInvalidStock);
    store.run("INSERT OR IGNORE INTO coordinator_stock VALUES(?1,?2,0,?3,?4)", line.product_id, line.batch_id,
              row->expiry_date, row->batch_required);
    covered = covered && find_claimable_row(store, line).value().quantity >= line.quantity;
  }
  return covered;
}

// Before the first stock the log has nothing to weigh the sale against: the counter billed it from the
// cloud's figures, which the seed brings, and its claim stands against those.
void record_sale(db::Connection& store, const Sale& sale, const std::vector<StockRow>& seen) {
  auto transaction = begin_write(store);
  register_coordinator_device(store, sale.principal);
  std::optional<std::string> conflict;
  if (!prepare_stock_rows(store, sale, seen) && is_initialized(store)) {
    conflict = "Offline stock conflict: sale retained; review stock and exact batches before reconciliation";
  }
  insert_request(store, sale.principal, sale.request, "CONFIRMED");
  store.run("INSERT INTO coordinator_outbox(request_id,sale_json,conflict) VALUES(?1,?2,?3)",
            sale.request.request_id, sale.canonical.dump(), conflict);
  transaction.commit();
}

}  // namespace

Json apply_deferred_sale(CoordinatorState& state, const Sale& sale) {
  const Member* counter = state.find_member(sale.principal);
  require(counter != nullptr && sale.canonical["originNodeId"] == Json(counter->id),
          "INVALID_DEFERRED_COUNTER");
  const auto reply = verified_reply(sale);
  // An import that arrives after the cloud booked the sale and the state forgot it claims nothing again.
  if (is_copy_of_forgotten_sale(state, sale.principal, sale.request.request_id, reply.input_hash))
    return sale.canonical["reply"];
  if (auto recorded =
          find_confirmed_reply(state.store, sale.principal, sale.request.request_id, reply.input_hash)) {
    return std::move(*recorded);
  }
  const auto seen = continuity_stock(sale);
  rehearse(sale, reply.input, seen);
  record_sale(state.store, sale, seen);
  return sale.canonical["reply"];
}

}  // namespace pos::coordinator
