// What each line of a sale was paid, and what returning part of a line gives back. Rounding is cumulative,
// so shares always add up to the whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/checked.h"

namespace pos::pricing {

struct OriginalPaidLine {
  std::string key;  // decides which line a rounding remainder lands on
  Int128 amount_minor = 0;
};

// A stored amount in rupees as minor units.
std::int64_t amount_to_minor_units(double amount);

// Splits `paid` in proportion to the lines' amounts; the shares are in the lines' order.
std::vector<Int128> allocate_original_paid(const std::vector<OriginalPaidLine>& lines, Int128 paid);

// The refund for `units` of a line that was paid `paid`, after the refunds before it.
Int128 prorate_refund_amount(Int128 paid, std::int64_t sold_units, std::int64_t refunded_units,
                             Int128 refunded_amount, std::int64_t units);

// amount × part / whole, rounded half up. All three are zero or more, and the whole is above zero.
Int128 rounded_share(Int128 amount, Int128 part, Int128 whole);

}  // namespace pos::pricing
