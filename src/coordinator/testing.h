// Support for unit tests: a small shop, and its sales as commands.
#pragma once

#include <fmt/core.h>

#include "base/testing.h"
#include "coordinator/claims.h"
#include "coordinator/counter_sale.h"
#include "coordinator/forgetting.h"
#include "coordinator/gzip.h"
#include "coordinator/recovery.h"
#include "coordinator/state_machine.h"
#include "coordinator/stock.h"
#include "coordinator/summary.h"

namespace pos::coordinator {

inline const Scope kTestScope{"merchant", "store", "authority"};
inline const std::string kTestDay = "2030-01-15";

inline Member test_member(std::uint64_t node) {
  return {std::to_string(node), fmt::format("device-{}", node), fmt::format("register-{}", node)};
}

inline Principal test_principal(std::uint64_t node = 1) {
  return {kTestScope, test_member(node).device_id, test_member(node).register_id};
}

// A cash sale of one product at ten rupees a unit.
inline pricing::SaleCall test_call(const std::string& product, std::int64_t quantity,
                                   std::uint64_t node = 1) {
  const double total = 10.0 * static_cast<double>(quantity);
  const std::string id = new_uuid();
  return {
      id,
      {.request_id = id,
       .payment_method = "CASH",
       .cash_received = total,
       .items = {{.product_id = product, .name = "The " + product, .quantity = quantity, .unit_price = 10}},
       .totals = {.subtotal = total, .grand_total = total},
       .register_id = test_member(node).register_id}};
}

inline Sale prepare_test_sale(CoordinatorState& state, const pricing::SaleCall& call,
                              std::uint64_t node = 1) {
  return std::get<Sale>(validate_replica_counter_sale(state.store, test_principal(node), call, kTestDay));
}

// The sale as a counter that saw `stock` would have journalled it.
inline Deferred offline_test_sale(const std::vector<StockRow>& stock, const pricing::SaleCall& call,
                                  std::uint64_t node = 1) {
  auto view = open_memory_coordinator_store(kTestScope);
  seed_state(view, stock);
  Sale sale = prepare_test_sale(view, call, node);
  sale.canonical.set("originNodeId", test_member(node).id);
  sale.canonical.set("originUserId", "cashier");
  sale.canonical.set("continuityStock", to_json(stock));
  sale.request.sale_fingerprint = sale_fingerprint(sale.canonical);
  return {sale};
}

// All that decisions depend on: everything but the time at which a request was written.
inline Json describe_state(CoordinatorState& state) {
  Json description = summarize_coordinator_state(state);
  description.set("members", to_json(state.members));
  description.set("results", to_json(state.results));
  for (const char* table :
       {"coordinator_devices", "coordinator_stock", "coordinator_requests", "coordinator_claims",
        "coordinator_outbox", "products", "coordinator_forgotten", "coordinator_forgotten_inputs"}) {
    for (const auto& row : state.store.query(fmt::format("SELECT * FROM {} ORDER BY rowid", table))) {
      Json values = row.to_object();
      values.erase("created_at");
      description.mutable_member(table).push_back(std::move(values));
    }
  }
  return description;
}

// The snapshot as the version before, which never forgets, writes it: without the forgotten sales.
inline std::string export_as_earlier_version(CoordinatorState& state) {
  Json document = Json::parse(gunzip(export_recovery_snapshot(state), std::size_t{1} << 30).value());
  document.mutable_member("tables").erase("coordinator_forgotten");
  document.mutable_member("tables").erase("coordinator_forgotten_inputs");
  GzipWriter out;
  out.write(document.dump());
  return out.finish();
}

// A state with counters 1 and 2 in its roster, to which commands are applied as a log would.
struct TestAuthority {
  explicit TestAuthority(const std::vector<StockRow>& stock = {}) {
    apply(Roster{{test_member(1), test_member(2)}});
    if (!stock.empty()) apply(Seed{stock});
  }

  CommandResult apply_payload(const Json& payload, const std::string& id = "command") {
    apply_committed_command(state, ++index, {id, payload}, voters);
    return state.results.at(id);
  }

  CommandResult apply(const Command& command) { return apply_payload(command_to_value(command)); }

  // Lets `node` vote in the log, and has it announce that it forgets.
  void add_forgetting_voter(std::uint64_t node) {
    voters.insert(node);
    apply_payload(command_to_value(Forgets{node}), forgetting_announcement_id(node));
  }

  std::int64_t available(const std::string& product, const std::string& batch = "") {
    return find_claimable_row(state.store, {product, batch}).value().quantity;
  }

  CoordinatorState state = open_memory_coordinator_store(kTestScope);
  std::uint64_t index = 1;
  std::set<std::uint64_t> voters;  // none: the state never forgets
};

// Has states forget all but `count` acknowledged sales while it lives.
struct KeptSalesForTest {
  explicit KeptSalesForTest(std::size_t count) { set_kept_acknowledged_sales(count); }
  ~KeptSalesForTest() { set_kept_acknowledged_sales(kKeptAcknowledgedSales); }
  KeptSalesForTest(const KeptSalesForTest&) = delete;
  KeptSalesForTest& operator=(const KeptSalesForTest&) = delete;
};

}  // namespace pos::coordinator
