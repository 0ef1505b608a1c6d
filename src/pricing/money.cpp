/*
 * Turns money texts and rupee amounts into whole minor units and back. Texts are read digit by
 * digit without passing through a double, and both readers share the limits of `read_cents`.
 * Numbers are rounded, and the lenient reader then checks that rounding changed nothing but noise.
 */
#include "pricing/money.h"

#include <fmt/core.h>

#include <cmath>

#include "base/text.h"
#include "pricing/refusal.h"

namespace pos::pricing {
namespace {

// In rupees, a hundred times the range of a money text. Its minor units stay below 2^53, where
// doubles hold whole numbers exactly.
constexpr double kMaxAmount = 999'999'999'999.99;

std::optional<std::int64_t> read_cents(const std::string& whole, const std::string& decimals) {
  // At most twelve digits remain, which fit 64 bits: "950" and "00" become 95000.
  if (whole.empty() || whole.size() > 10 || decimals.size() != 2 || !is_ascii_digits(whole + decimals))
    return {};
  return parse_int(whole + decimals);
}

}  // namespace

std::int64_t parse_money_cents(const Json& value) {
  refuse_unless(value.is_string(), "Sync and review unit pricing before continuing.");
  const auto& text = value.text();
  const auto point = text.find('.');
  refuse_unless(point != std::string::npos, "Unit prices require two decimals");
  const auto cents = read_cents(text.substr(0, point), text.substr(point + 1));
  refuse_unless(cents.has_value(), "Invalid unit price. Sync and refresh this item.");
  return *cents;
}

std::optional<std::int64_t> json_money_to_cents(const Json& value) {
  if (const auto amount = value.as_double()) {
    const auto cents = round_to_cents(*amount);
    if (!cents || *cents > kMaxMoneyCents) return std::nullopt;
    // 0.1 + 0.2 is a hair off 30 and passes; 12.345 is half a unit off and gives none.
    return std::abs(*amount * 100 - static_cast<double>(*cents)) < 1e-6 ? cents : std::nullopt;
  }
  const auto& text = value.text();
  const auto point = text.find('.');
  auto decimals = point == std::string::npos ? "" : text.substr(point + 1);
  // This only pads: "12.5" becomes 1250, while "12.345" keeps three decimals and fails.
  if (decimals.size() < 2) decimals.resize(2, '0');
  return read_cents(text.substr(0, point), decimals);
}

std::string format_money_cents(std::int64_t cents) {
  return fmt::format("{}.{:02}", cents / 100, cents % 100);
}

std::optional<std::int64_t> round_to_cents(double amount) {
  // The negated form also catches NaN, which fails both comparisons.
  if (!(amount >= 0 && amount <= kMaxAmount)) return std::nullopt;
  return static_cast<std::int64_t>(std::round(amount * 100));
}

std::int64_t amount_to_cents(double amount) {
  const auto cents = round_to_cents(amount);
  refuse_unless(cents.has_value(), "Invalid policy sale amount");
  return *cents;
}

bool amount_is_cents(double amount, double cents) {
  return std::abs(amount * 100 - cents) <= 1e-6;
}

}  // namespace pos::pricing
