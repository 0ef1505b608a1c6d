// A basket is a cart as events carry it: {lines: [{key, productId, name, quantity, unitPriceMinor,
// discountMinor, lineTotalMinor}], orderDiscountMinor, taxMinor}.
#pragma once

#include "base/json.h"

namespace pos::activity {

Json empty_basket();

// Whether both hold the same lines, in any order, with the same discount and tax.
bool baskets_equivalent(const Json& a, const Json& b);

struct BasketChange {
  std::int64_t removed_units = 0;
  std::int64_t removed_minor = 0;
  // Units were taken off, or a price, a discount or the tax changed. Adding to a cart needs no review.
  bool needs_review = false;
};

// Refuses an `after` without a list of at most 200 lines.
BasketChange compare_baskets(const Json& before, const Json& after);

}  // namespace pos::activity
