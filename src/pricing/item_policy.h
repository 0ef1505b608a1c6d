// The page computes a cart's item-policy quote; here it is only checked, line by line and total by total.
#pragma once

#include "db/connection.h"
#include "pricing/sale.h"

namespace pos::pricing {

// Refuses a sale whose saved quote breaks the policies of its lines. With a catalogue it also refuses lines
// whose policy or price is no longer the catalogue's.
void evaluate_item_policy(const CompleteSaleInput& sale, db::Connection* catalogue);

// The base units in the pack over which a pack tax is spread.
std::int64_t policy_pack_factor(const Json& configuration);

// Whether a snapshot has several units and names none of them as its pack.
bool needs_price_unit(const Json& snapshot);

}  // namespace pos::pricing
