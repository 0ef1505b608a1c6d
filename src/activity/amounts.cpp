/*
 * Brings amounts to 64-bit hundredths, clamping in a wider type before each narrowing so that no
 * cast overflows.
 */
#include "activity/amounts.h"

#include <algorithm>
#include <cmath>

#include "base/text.h"

namespace pos::activity {

std::int64_t saturate(Int128 value) {
  return static_cast<std::int64_t>(std::clamp<Int128>(value, INT64_MIN, INT64_MAX));
}

std::int64_t to_minor(double amount) {
  if (std::isnan(amount)) return 0;
  // Infinity cannot be cast, so it is first cut to 1e19, which still exceeds the 64-bit maximum of
  // about 9.2e18.
  return saturate(static_cast<Int128>(std::clamp(std::round(amount * 100), -1e19, 1e19)));
}

std::optional<std::int64_t> to_minor(std::optional<double> amount) {
  if (!amount) return std::nullopt;
  return to_minor(*amount);
}

std::optional<double> decimal_of(const Json& value) {
  return value.is_string() ? parse_double(value.text()) : value.as_double();
}

}  // namespace pos::activity
