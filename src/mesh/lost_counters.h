// The counters whose open sales hold up the shop's stock refreshes, and which of them are gone for good.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "coordinator/open_sales.h"
#include "mesh/handle.h"

namespace pos::mesh {

// How long this counter must have watched another in silence before its sales may be set aside.
inline constexpr std::chrono::hours kLostAfter{24};

struct HoldingCounter {
  std::string node_id;
  std::string register_id;
  bool is_this_counter = false;
  std::int64_t open_sales = 0;
  std::optional<std::int64_t> heard_at_ms;       // when this counter last heard it, if ever
  std::int64_t silent_ms = 0;                    // how long this counter has watched it in silence since
  bool lost = false;                             // whether its sales may be set aside
  std::vector<coordinator::LicensedSale> sales;  // listed only when it is lost

  static constexpr auto json() {
    using C = HoldingCounter;
    return record("HoldingCounter", field("nodeId", &C::node_id), field("registerId", &C::register_id),
                  field("isThisCounter", &C::is_this_counter), field("openSales", &C::open_sales),
                  field("heardAt", &C::heard_at_ms), field("silentMs", &C::silent_ms),
                  field("lost", &C::lost), field("sales", &C::sales));
  }
};

// A counter is lost when this counter has watched it for a day in all without hearing from it, and none of
// its open sales was first seen here after it fell silent (after it was last heard, or watching began).
std::vector<HoldingCounter> judge_holding_counters(coordinator::CoordinatorState& state, db::Connection& db,
                                                   std::string_view self_node_id);

std::vector<HoldingCounter> list_holding_counters(MeshHandle& engine);

// The open sales of a lost counter, judged afresh. Refuses unless the counter is lost.
std::vector<coordinator::LicensedSale> find_sales_to_settle(MeshHandle& engine, const std::string& node_id);

// Takes the sale out of the open sales of every counter. Its own counter may still upload it.
void set_aside_sale(MeshHandle& engine, const std::string& request_id);

}  // namespace pos::mesh
