// A counter's sale on its way to the leader, or to its own engine.
#pragma once

#include <string>

#include "coordinator/counter_sale.h"
#include "coordinator/state.h"

namespace pos::mesh {

struct CounterSaleRequest {
  pricing::SaleCall sale;
  std::string node_id;
  std::string origin_user_id;  // the cashier who first submitted the sale
  bool licensed = false;       // the counter's own receipt envelope takes the sale to the cloud

  static constexpr auto json() {
    using Request = CounterSaleRequest;
    return record("CounterSaleRequest", field("sale", &Request::sale), field("nodeId", &Request::node_id),
                  field("originUserId", &Request::origin_user_id), field("licensed", &Request::licensed));
  }
};

// Adds who made the sale to its canonical record, and fingerprints the finished record.
void seal_with_origin(coordinator::Sale& sale, const CounterSaleRequest& request);

// The leader's checks of a submitted CounterSaleRequest, against the replicated state and its own catalogue.
coordinator::CounterSaleOutcome check_submitted_sale(coordinator::CoordinatorState& state, db::Connection& db,
                                                     const Json& body);

}  // namespace pos::mesh
