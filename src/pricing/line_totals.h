// What a sale line comes to, and whether the cloud committed the same.
#pragma once

#include "pricing/sale.h"

namespace pos::pricing {

// Whether the line's units have prices of their own.
bool has_unit_pricing(const SaleItemInput& line);

// In rupees, before any discount. A unit-priced line is priced again, and refused when it differs.
double unit_priced_subtotal(const SaleItemInput& line);

// In rupees, after the line's own discount.
double sale_line_total(const SaleItemInput& line);

// Compare a line of the stored receipt with the line that the cloud committed.
bool unit_selections_match(const Json& local, const Json& committed);
bool unit_line_amounts_match(const Json& local, const Json& committed, const Json& expected_subtotal);

// `line_total` unless it is null, else the subtotal in the line's snapshot, null included; none when the
// snapshot has no subtotal at all.
std::optional<Json> line_total_or_unit_subtotal(const Json& line_total, const Json& line);

}  // namespace pos::pricing
