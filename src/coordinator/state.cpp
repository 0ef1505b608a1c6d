#include "coordinator/state.h"

#include <algorithm>

#include "coordinator/command.h"
#include "coordinator/stock.h"
#include "coordinator/store.h"

namespace pos::coordinator {

CommandResult CommandResult::from_json(const Json& form) {
  if (form.members().size() == 1 && form.contains("Ok")) return {.value = form["Ok"]};
  if (form.members().size() == 1 && form.contains("Err"))
    return {.error = pos::from_json<std::string>(form["Err"])};
  throw invalid_type(form, "enum Result");
}

Json CommandResult::to_json() const {
  return error ? Json::object({{"Err", *error}}) : Json::object({{"Ok", value}});
}

const Member* CoordinatorState::find_member(const Principal& principal) const {
  const auto found = std::ranges::find_if(members, [&](const Member& member) {
    return member.device_id == principal.device_id && member.register_id == principal.register_id;
  });
  return principal.scope != scope || found == members.end() ? nullptr : &*found;
}

CoordinatorState open_memory_coordinator_store(const Scope& scope) {
  CoordinatorState state{scope, db::Connection(":memory:")};
  init_coordinator_store(state.store, scope);
  state.store.execute(
      "CREATE TABLE products(id TEXT PRIMARY KEY,status TEXT DEFAULT 'ACTIVE',archived_at TEXT,"
      "deleted INTEGER DEFAULT 0);"
      "ALTER TABLE coordinator_outbox ADD COLUMN server_id TEXT;"
      "ALTER TABLE coordinator_outbox ADD COLUMN conflict TEXT;"
      // Finds the acknowledged sales that are due to be forgotten without reading their records.
      "CREATE INDEX coordinator_outbox_acknowledged ON coordinator_outbox(acknowledged);"
      // Sales that the cloud booked and the state has forgotten since, oldest first.
      "CREATE TABLE coordinator_forgotten(request_id TEXT PRIMARY KEY);"
      // Who sold what under each of them, so that another sale under one is never taken for a late copy.
      // Ids forgotten by the version before have no row here.
      "CREATE TABLE coordinator_forgotten_inputs(request_id TEXT PRIMARY KEY,device_id TEXT NOT NULL,"
      "input_hash TEXT NOT NULL);");
  return state;
}

void add_product(CoordinatorState& state, std::string_view product_id) {
  state.store.run("INSERT OR IGNORE INTO products(id) VALUES(?1)", product_id);
}

void seed_state(CoordinatorState& state, const std::vector<StockRow>& rows) {
  seed_authority_stock(state.store, state.scope, rows);
  for (const auto& row : rows) add_product(state, row.product_id);
}

void retain_sale_results(CoordinatorState& state) {
  // The sales lie together in the ordered map, so this costs nothing however many of them wait.
  auto& results = state.results;
  const auto is_sale = [](const auto& result) { return result.first.starts_with(kSaleProposalPrefix); };
  while (!results.empty() && !is_sale(*results.begin())) results.erase(results.begin());
  while (!results.empty() && !is_sale(*results.rbegin())) results.erase(std::prev(results.end()));
}

}  // namespace pos::coordinator
