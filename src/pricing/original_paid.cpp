/*
 * Splits a payment over lines and a line's payment over its refunds. Both round the running total
 * and hand out its growth since the last step, so rounding errors cannot pile up.
 */
#include "pricing/original_paid.h"

#include <algorithm>
#include <numeric>

#include "pricing/money.h"

namespace pos::pricing {

std::int64_t amount_to_minor_units(double amount) {
  return required(round_to_cents(amount), "Invalid original sale amount");
}

Int128 rounded_share(Int128 amount, Int128 part, Int128 whole) {
  const auto product = checked_mul(amount, part);
  // Adding half the divisor first turns the truncating division into rounding half up: (1000 × 2 +
  // 1) / 3 = 667.
  const auto rounded = product ? checked_add(*product, whole / 2) : std::nullopt;
  return required(rounded, "Refund amount exceeds the supported limit.") / whole;
}

std::vector<Int128> allocate_original_paid(const std::vector<OriginalPaidLine>& lines, Int128 paid) {
  const auto is_negative = [](const OriginalPaidLine& line) { return line.amount_minor < 0; };
  require(paid >= 0 && std::ranges::none_of(lines, is_negative), "Invalid original paid amount.");
  Int128 total = 0;
  for (const auto& line : lines) {
    total = required(checked_add(total, line.amount_minor), "Original amount exceeds the supported limit.");
  }
  std::vector<Int128> shares(lines.size());
  // Without amounts there is nothing to divide by; a payment of zero still gives zero shares.
  if (total == 0) {
    require(paid == 0, "Original item amounts do not reconcile with payment.");
    return shares;
  }

  std::vector<std::size_t> key_order(lines.size());
  std::iota(key_order.begin(), key_order.end(), 0);
  // Sorts indexes, so shares keep the lines' places. Lines with equal keys stay in their given
  // order.
  std::ranges::stable_sort(key_order, {}, [&](std::size_t i) -> const std::string& { return lines[i].key; });
  Int128 amount_so_far = 0;
  Int128 shared_so_far = 0;
  for (const auto i : key_order) {
    // This cannot overflow, as the checked total bounds it.
    amount_so_far += lines[i].amount_minor;
    // At the last line the running share is `paid` itself, so the shares add up exactly.
    shares[i] = rounded_share(paid, amount_so_far, total) - shared_so_far;
    shared_so_far += shares[i];
  }
  return shares;
}

Int128 prorate_refund_amount(Int128 paid, std::int64_t sold_units, std::int64_t refunded_units,
                             Int128 refunded_amount, std::int64_t units) {
  // Passing this also means that at least one unit was sold, so the division below has a divisor
  // above zero.
  const bool units_remain = units >= 1 && refunded_units >= 0 && refunded_units <= sold_units &&
                            units <= sold_units - refunded_units;
  require(units_remain && refunded_amount >= 0 && refunded_amount <= paid,
          "Refund exceeds the remaining original sale.");
  // For 1000 over three units, single returns give 333, 334 and 333.
  const auto amount = rounded_share(paid, refunded_units + units, sold_units) - refunded_amount;
  require(amount >= 0, "Earlier partial refunds need reconciliation.");
  return amount;
}

}  // namespace pos::pricing
