/*
 * Checks a sale that a counter submitted and yields either a sale sealed with its origin or the
 * answer to a repeat. The counter is looked up in the replicated roster first, and what is found
 * there identifies it in the later steps.
 */
#include "mesh/sale_request.h"

#include <algorithm>

#include "base/time.h"
#include "coordinator/allocation.h"
#include "coordinator/claims.h"
#include "coordinator/forgetting.h"

namespace pos::mesh {

void seal_with_origin(coordinator::Sale& sale, const CounterSaleRequest& request) {
  sale.canonical.set("originUserId", request.origin_user_id);
  sale.canonical.set("originNodeId", request.node_id);
  sale.canonical.set("licensed", request.licensed);
  // This must come last, or the fingerprint would not cover the three origin fields.
  sale.request.sale_fingerprint = coordinator::sale_fingerprint(sale.canonical);
}

coordinator::CounterSaleOutcome check_submitted_sale(coordinator::CoordinatorState& state, db::Connection& db,
                                                     const Json& body) {
  const auto member = std::ranges::find(state.members, body["nodeId"].text(), &coordinator::Member::id);
  require(member != state.members.end(), "Unregistered billing counter");
  const CounterSaleRequest request{from_json<pricing::SaleCall>(body["sale"]), member->id,
                                   body["originUserId"].text(), body["licensed"].as_bool().value_or(false)};
  require(request.sale.input.register_id == member->register_id, "Counter register mismatch");

  // Device and register come from the roster entry, not from the request body.
  const coordinator::Principal principal{state.scope, member->device_id, member->register_id};
  // A repeat is answered before validation, since the stock it was priced against may be gone by
  // now.
  if (coordinator::is_copy_of_forgotten_sale(state, principal, request.sale.request_id,
                                             pricing::sale_input_hash(request.sale.input)))
    return coordinator::replay_forgotten_sale(state.store, principal, request.sale, business_date());
  auto outcome =
      coordinator::validate_counter_sale(state.store, db, principal, request.sale, business_date());
  // Other outcomes pass through unchanged; a new sale needs active products and a cashier id of 1
  // to 200 bytes before it is sealed.
  if (auto* sale = std::get_if<coordinator::Sale>(&outcome)) {
    for (const auto& line : sale->request.stock) {
      pricing::refuse_unless(coordinator::is_product_active(db, line.product_id), "Item no longer available");
    }
    require(!request.origin_user_id.empty() && request.origin_user_id.size() <= 200,
            "Original cashier missing");
    seal_with_origin(*sale, request);
  }
  return outcome;
}

}  // namespace pos::mesh
