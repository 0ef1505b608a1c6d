// Money is exact in minor units (paisa). A money text has one to ten digits, a point and two decimals.
#pragma once

#include "base/json.h"

namespace pos::pricing {

inline constexpr std::int64_t kMaxMoneyCents = 999'999'999'999;

// The strict reader of money texts; refuses anything else.
std::int64_t parse_money_cents(const Json& value);

// The lenient reader: a number or a text that is a whole, non-negative amount of minor units, else none.
std::optional<std::int64_t> json_money_to_cents(const Json& value);

// For amounts of zero or more.
std::string format_money_cents(std::int64_t cents);

// Rupees rounded to minor units, halves away from zero; none when negative, not finite or too large.
std::optional<std::int64_t> round_to_cents(double amount);

// The same, refusing what has no value.
std::int64_t amount_to_cents(double amount);

// Whether the amount in rupees is `cents`, but for the noise of floating point.
bool amount_is_cents(double amount, double cents);

inline double cents_to_amount(std::int64_t cents) {
  return static_cast<double>(cents) / 100;
}

}  // namespace pos::pricing
