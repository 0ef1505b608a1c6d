#include "coordinator/forgetting.h"

#include <algorithm>
#include <atomic>

#include "coordinator/command.h"
#include "coordinator/refusal.h"
#include "coordinator/store.h"

namespace pos::coordinator {
namespace {

std::atomic<std::size_t> kept_sales = kKeptAcknowledgedSales;

constexpr std::size_t kRememberedWindows = 5;

// Returns the ids that are no longer remembered. They leave in the order in which they came, which every copy
// keeps, also through snapshots. Added at the end and leaving from the start, they lie in one run of rowids.
std::vector<std::string> remember(db::Connection& store, const std::vector<std::string>& forgotten) {
  for (const auto& id : forgotten) store.run("INSERT OR IGNORE INTO coordinator_forgotten VALUES(?1)", id);
  const auto newest = store.value<std::int64_t>("SELECT IFNULL(MAX(rowid),0) FROM coordinator_forgotten");
  const auto last_dropped = newest - static_cast<std::int64_t>(remembered_forgotten_sales());
  const auto beyond = store.values<std::string>(
      "SELECT request_id FROM coordinator_forgotten WHERE rowid<=?1 ORDER BY rowid", last_dropped);
  store.run("DELETE FROM coordinator_forgotten WHERE rowid<=?1", last_dropped);
  for (const auto& id : beyond) store.run("DELETE FROM coordinator_forgotten_inputs WHERE request_id=?1", id);
  return beyond;
}

}  // namespace

std::size_t kept_acknowledged_sales() {
  return kept_sales;
}

void set_kept_acknowledged_sales(std::size_t count) {
  kept_sales = std::max<std::size_t>(count, 1);
}

std::size_t remembered_forgotten_sales() {
  return kRememberedWindows * kept_acknowledged_sales();
}

std::string forgetting_announcement_id(std::uint64_t node) {
  return sale_proposal_id("\tforgets:" + std::to_string(node));
}

bool has_announced_forgetting(const CoordinatorState& state, std::uint64_t node) {
  return state.results.contains(forgetting_announcement_id(node));
}

bool is_forgetting_on(const CoordinatorState& state, const std::set<std::uint64_t>& voters) {
  return !voters.empty() && std::ranges::all_of(voters, [&](std::uint64_t node) {
    return has_announced_forgetting(state, node);
  });
}

void forget_acknowledged_sales(CoordinatorState& state) {
  auto& store = state.store;
  // Outbox rows keep the order of their confirmation in every replica, also through snapshots.
  const auto oldest_kept = store.find<std::int64_t>(
      "SELECT rowid FROM coordinator_outbox WHERE acknowledged=1 ORDER BY rowid DESC LIMIT 1 OFFSET ?1",
      static_cast<std::int64_t>(kept_acknowledged_sales() - 1));
  if (!oldest_kept) return;
  const auto due = store.values<std::string>(
      "SELECT request_id FROM coordinator_outbox WHERE acknowledged=1 AND rowid<?1 ORDER BY rowid",
      *oldest_kept);
  if (due.empty()) return;
  auto transaction = begin_write(store);
  std::vector<std::string> forgotten;
  for (const auto& id : due) {
    // A sale billed offline may claim more than the stock holds; it waits for the refresh.
    if (store.has_row(
            "SELECT 1 FROM coordinator_claims c JOIN coordinator_stock s USING(product_id,batch_id) "
            "WHERE c.request_id=?1 AND s.quantity<c.quantity",
            id)) {
      continue;
    }
    // Units still claimed stay sold: they leave the stock that they were claimed from, until a refresh brings
    // the cloud's figures, which include the sale. What the counters may sell stays exactly as it was.
    store.run(
        "UPDATE coordinator_stock AS s SET quantity=s.quantity-c.quantity FROM coordinator_claims c "
        "WHERE c.request_id=?1 AND c.product_id=s.product_id AND c.batch_id=s.batch_id",
        id);
    store.run("DELETE FROM coordinator_claims WHERE request_id=?1", id);
    store.run(
        "INSERT OR IGNORE INTO coordinator_forgotten_inputs SELECT r.request_id,r.device_id,"
        "json_extract(o.sale_json,'$.reply.inputHash') FROM coordinator_requests r JOIN coordinator_outbox o "
        "USING(request_id) WHERE request_id=?1 AND json_extract(o.sale_json,'$.reply.inputHash') IS NOT NULL",
        id);
    store.run("DELETE FROM coordinator_outbox WHERE request_id=?1", id);
    store.run("DELETE FROM coordinator_requests WHERE request_id=?1", id);
    forgotten.push_back(id);
  }
  const auto no_longer_remembered = remember(store, forgotten);
  transaction.commit();
  for (const auto& id : no_longer_remembered) state.results.erase(sale_proposal_id(id));
}

bool was_forgotten(CoordinatorState& state, std::string_view request_id) {
  return state.store.has_row("SELECT 1 FROM coordinator_forgotten WHERE request_id=?1", request_id);
}

bool is_copy_of_forgotten_sale(CoordinatorState& state, const Principal& principal,
                               std::string_view request_id, std::string_view input_hash) {
  if (!was_forgotten(state, request_id)) return false;
  auto sold = state.store.query(
      "SELECT device_id,input_hash FROM coordinator_forgotten_inputs WHERE request_id=?1", request_id);
  if (sold.next() && (sold.text(0) != principal.device_id || sold.text(1) != input_hash))
    throw IdempotencyConflict();
  return true;
}

void judge_a_copy_of_the_version_before(CoordinatorState& state, const std::set<std::uint64_t>& voters) {
  if (state.from_the_version_before && !is_forgetting_on(state, voters))
    state.from_the_version_before = false;
}

}  // namespace pos::coordinator
