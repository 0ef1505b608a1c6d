// Gives the replica of a stopped, lone counter a history of five-line sales that the cloud has acknowledged,
// with a stock refresh after each hundred, and prints what its snapshot then costs.
// Usage: earlier_sales <counter's database> <count>
#include <iostream>
#include <set>

#include "base/text.h"
#include "base/time.h"
#include "base/uuid.h"
#include "coordinator/counter_sale.h"
#include "coordinator/forgetting.h"
#include "coordinator/recovery.h"
#include "coordinator/state_machine.h"
#include "coordinator/stock.h"
#include "db/device.h"
#include "mesh/config.h"
#include "mesh/replica/replica.h"

namespace pos::coordinator {
namespace {

constexpr std::size_t kLines = 5;
// Five lines of one unit over 100 sales take at most 500 units between two refreshes.
constexpr std::size_t kSalesPerRefresh = 100;
// The only voter is member 1, the same number that `main` gives the replica it opens.
const std::set<std::uint64_t> kVoters{1};

// Takes five neighbouring rows and wraps round the end of the list: with 12 rows, sale 2 starts at
// row 10 and sells rows 10, 11, 0, 1 and 2. The list needs at least one row, since its size is the
// divisor. The new id serves as both the call's id and its request id.
pricing::SaleCall make_call(const std::vector<StockRow>& stock, std::size_t number,
                            const std::string& register_id) {
  const std::string id = new_uuid();
  pricing::SaleCall call{id, {.request_id = id, .payment_method = "CARD", .register_id = register_id}};
  for (std::size_t line = 0; line < kLines; ++line) {
    const auto& row = stock[(number * kLines + line) % stock.size()];
    call.input.items.push_back({.product_id = row.product_id, .quantity = 1});
  }
  return call;
}

// Applies commands straight to the state, without proposing them to the replica, in the order that
// a real history has: announcement, acknowledgements, then sales with their refreshes.
void add_sales(CoordinatorState& state, std::size_t count) {
  // Each command is applied at the state's version of that moment. A refused command does not pass
  // silently: its result is looked up by id, and an error there ends the run.
  const auto apply = [&](const Command& command, const std::string& id = "history") {
    apply_committed_command(state, state.version, {id, command_to_value(command)}, kVoters);
    const auto& failure = state.results.at(id).error;
    require(!failure, failure.value_or(""));
  };
  // The check lets the program run again on the same database without announcing twice.
  if (!has_announced_forgetting(state, 1)) apply(Forgets{1}, forgetting_announcement_id(1));
  // The cloud has booked the sales that the counter made since it was last given a history.
  for (const auto& id :
       state.store.values<std::string>("SELECT request_id FROM coordinator_outbox WHERE acknowledged=0")) {
    apply(Ack{id, new_uuid()});
  }
  const Principal principal{state.scope, state.members.at(0).device_id, state.members.at(0).register_id};
  // The full list is kept for the refreshes, while sales draw only on rows with 1000 units or
  // more. Even if one product took all 500 units sold between refreshes, it would not run out.
  const auto stock = list_available_coordinator_stock(state.store);
  auto plentiful = stock;
  std::erase_if(plentiful, [](const StockRow& row) { return row.quantity < 1000; });
  for (std::size_t number = 0; number < count; ++number) {
    const auto call = make_call(plentiful, number, principal.register_id);
    // `std::get` throws if validation gives anything but a new sale. The acknowledgement names the
    // sale's request id, so it has to come second.
    apply(std::get<Sale>(validate_replica_counter_sale(state.store, principal, call, business_date())));
    apply(Ack{call.request_id, new_uuid()});
    // True for sales 99, 199 and so on, counted from 0.
    if (number % kSalesPerRefresh == kSalesPerRefresh - 1) apply(Refresh{state.version, stock});
  }
  apply(Refresh{state.version, stock});
  retain_sale_results(state);
}

}  // namespace
}  // namespace pos::coordinator

int main(int, char** arguments) {
  using namespace pos;
  const std::filesystem::path database = arguments[1];
  auto db = db::open_connection(database);
  const auto config =
      from_json_text<mesh::Config>(db::read_device_setting(db, "automatic_counter_mesh_v1").value());
  mesh::Replica replica(database.parent_path() / ("counter-cluster-" + config.cluster_id + "-1.sqlite"),
                        {config.cluster_id, 1, 1}, config.scope());
  // Has to be taken before the sales are added, as it is the figure that the later size is
  // compared with.
  const auto bytes_before = coordinator::export_recovery_snapshot(replica.state()).size();
  coordinator::add_sales(replica.state(), parse_uint(arguments[2]).value());

  replica.campaign_now();  // a snapshot needs an entry after the last one
  replica.process_ready();
  const Stopwatch started;
  replica.compact_log();
  std::cout << Json::object({{"compactionMs", started.elapsed_ms()},
                             {"bytesBefore", bytes_before},
                             {"bytesAfter", coordinator::export_recovery_snapshot(replica.state()).size()}})
                   .dump();
}
