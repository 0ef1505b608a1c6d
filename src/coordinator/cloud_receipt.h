// Reading the cloud's answer to an uploaded sale.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "db/connection.h"

namespace pos::coordinator {

std::optional<std::string> cloud_sale_id(const Json& receipt);

// A sale line's batch ids and quantities, sorted; none when it has no list or any entry is malformed.
using Allocations = std::vector<std::pair<std::string, std::int64_t>>;
std::optional<Allocations> parse_batch_allocations(const Json& line);

// The cloud's record holds other products, other quantities or another total: it is of another sale that it
// booked under the same key, and will never book this one under it.
bool is_booking_of_another_sale(const Json& sale, const Json& booked);

// The cloud's record completed another cart's activity session than the one this sale goes in: another
// cashier's sale of the same basket, made by the counter that went on from a copy put back. Only the sender
// of its own sale, which knows the session the sale goes in now, may read it so.
bool is_booking_in_another_session(const Json& sale, const Json& booked);

// Whether a record in another session is another sale's: another cashier's than `cashier_id`, the one who
// made this sale, or in a session of this counter's own that the sale's cart was handed on from. A session
// that this counter never wrote to, in the name of the sale's own cashier, is the one that a counter which
// went on from a copy of this one recovered this very sale into once the cloud had closed its cart's: the
// record is this sale's.
bool is_booking_in_another_cart(db::Connection& db, const Json& sale, const Json& cashier_id,
                                const Json& booked);

// The number a sale goes under once the cloud has booked another sale under its own: derived from its own
// number, products, quantities and total, so that every counter sending this sale sends it under the same one
// and it is booked once, whichever sends it first, while another sale sold under the same number gets
// another.
std::string own_number_of(const Json& sale);

// Whether the cloud booked each line that names batches on those very batches, in whatever order.
bool allocations_match(const Json& sold_items, const Json& booked_items);

}  // namespace pos::coordinator
