/*
 * Builds the JSON that reports the coordinator's state from its outbox, version and stock.
 * read_receipt_states looks up single sales and adds its two members to the general summary.
 * Nothing is written.
 */
#include "coordinator/summary.h"

#include "coordinator/open_sales.h"
#include "coordinator/stock.h"
#include "coordinator/store.h"

namespace pos::coordinator {

Json summarize_coordinator_state(CoordinatorState& state, WithStock with_stock) {
  Json outbox = Json::array();
  // At 20 entries the list may be cut short, and the summary does not say whether more sales wait.
  for (const auto& row :
       state.store.query("SELECT request_id,sale_json FROM coordinator_outbox "
                         "WHERE acknowledged=0 AND conflict IS NULL ORDER BY rowid LIMIT 20")) {
    outbox.push_back(Json::array({row.text(0), row.text(1)}));
  }
  // A null conflict is left out as well, because in SQL comparing null with <> is not true.
  const auto conflicts = state.store.value<std::int64_t>(
      "SELECT COUNT(*) FROM coordinator_outbox WHERE acknowledged=0 AND conflict<>?1", kSetAside);
  Json summary = Json::object({{"conflicts", conflicts},
                               {"initialized", is_initialized(state.store)},
                               {"outbox", outbox},
                               {"version", state.version}});
  // Without stock the member is absent, not empty, so a reader can tell "not asked for" from
  // "none".
  if (with_stock == WithStock::kYes)
    summary.set("stock", to_json(list_available_coordinator_stock(state.store)));
  return summary;
}

void check_receipt_lookups(const std::vector<std::string>& receipts) {
  require(receipts.size() <= 200, "Too many receipt lookups");
}

Json read_receipt_states(CoordinatorState& state, const std::vector<std::string>& receipts,
                         WithStock with_stock) {
  check_receipt_lookups(receipts);
  Json acknowledged = Json::object();
  Json conflicts = Json::object();
  for (const auto& id : receipts) {
    auto row = state.store.query(
        "SELECT acknowledged,server_id,conflict FROM coordinator_outbox WHERE request_id=?1", id);
    // An unknown id appears in neither object. The same goes for a known sale that still waits
    // without a conflict.
    if (!row.next()) continue;
    // A sale acknowledged without a server id is not listed, since there is no id to give.
    if (row.boolean(0) && !row.is_null(1)) acknowledged.set(id, row.text(1));
    // Unlike the count in the summary, this does not look at `acknowledged`, so one id can appear
    // in both objects.
    if (!row.is_null(2) && row.text(2) != kSetAside) conflicts.set(id, row.text(2));
  }
  Json answer = summarize_coordinator_state(state, with_stock);
  answer.set("acknowledged", std::move(acknowledged));
  answer.set("receiptConflicts", std::move(conflicts));
  return answer;
}

}  // namespace pos::coordinator
