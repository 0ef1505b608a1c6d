// What a return gives back: {totalAmount, items: [{productId, refundAmount}]}, in rupees.
#pragma once

#include "db/app_state.h"
#include "db/connection.h"

namespace pos::refunds {

// Prices `items` ([{productId, returnQuantity}]) here or in the cloud, whichever the sale needs. Only reads.
Json quote_refund(const AppState& state, const std::string& sale_id, const Json& items);

// Credit sales, and sales with unit or item-policy pricing, are priced and refunded by the cloud.
bool sale_needs_online_refund(db::Connection& db, std::string_view sale_id);

// Prices a return from what each line was paid and the refunds already stored. Returning every unit, in any
// number of refunds, gives back exactly the grand total.
Json price_refund_lines(db::Connection& db, const std::string& sale_id, const Json& items);

}  // namespace pos::refunds
