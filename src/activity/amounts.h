// Amounts as the audit counts them. Nothing here fails: a figure out of range stops at the 64-bit bounds.
#pragma once

#include "base/checked.h"
#include "base/json.h"

namespace pos::activity {

std::int64_t saturate(Int128 value);

// Rupees in hundredths, halves away from zero; not-a-number is 0.
std::int64_t to_minor(double amount);
std::optional<std::int64_t> to_minor(std::optional<double> amount);

// A JSON number, or a text that holds a decimal number, as the cloud sends its amounts.
std::optional<double> decimal_of(const Json& value);

// Anything but a signed 64-bit integer counts as 0.
inline std::int64_t integer_of(const Json& value) {
  return value.as_int().value_or(0);
}

}  // namespace pos::activity
