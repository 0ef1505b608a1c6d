/*
 * Compares two carts held as JSON, either for equality or for what was taken away between them.
 * Equality reduces each line to a normal text, so order does not count. The comparison walks the
 * old lines, looks each up by key in the new cart and adds up the missing units and their value.
 * Sums are made in 128 bits and saturated, so extreme figures stop at the bounds.
 */
#include "activity/basket.h"

#include <algorithm>

#include "activity/amounts.h"

namespace pos::activity {
namespace {

constexpr std::size_t kMaxLines = 200;

// A stated total wins. Otherwise 3 units at 250 less a discount of 50 give 700.
std::int64_t line_total(const Json& line) {
  if (const auto total = line["lineTotalMinor"].as_int()) return *total;
  const auto gross = saturate(Int128{integer_of(line["quantity"])} * integer_of(line["unitPriceMinor"]));
  return saturate(Int128{gross} - integer_of(line["discountMinor"]));
}

// The computed total stands in for a missing one, so a line without a total equals the same line
// that states it.
std::vector<std::string> normalized_lines(const Json& basket) {
  std::vector<std::string> lines;
  for (const auto& line : basket["lines"].items()) {
    lines.push_back(Json::array({line["key"], line["productId"], line["name"], line["quantity"],
                                 line["unitPriceMinor"], line["discountMinor"], line_total(line)})
                        .dump());
  }
  std::ranges::sort(lines);
  return lines;
}

bool same_discount_and_tax(const Json& a, const Json& b) {
  return integer_of(a["orderDiscountMinor"]) == integer_of(b["orderDiscountMinor"]) &&
         integer_of(a["taxMinor"]) == integer_of(b["taxMinor"]);
}

// A total that moves together with the quantity is expected, so it counts as a new price only when
// the quantity stayed the same.
bool was_repriced(const Json& before, const Json& after) {
  return before["discountMinor"] != after["discountMinor"] ||
         before["unitPriceMinor"] != after["unitPriceMinor"] ||
         (before["quantity"] == after["quantity"] && before["lineTotalMinor"] != after["lineTotalMinor"]);
}

// Values the removed units as a rounded share of the old line total: 2 of 3 units from a line of
// 1000 give (2 * 1000 + 1) / 3 = 667. A negative total counts as 0.
void count_removed(BasketChange& change, const Json& line, std::int64_t quantity_left) {
  const Int128 quantity = integer_of(line["quantity"]);
  const auto removed = saturate(quantity - quantity_left);
  if (removed <= 0) return;
  change.needs_review = true;
  change.removed_units = saturate(Int128{change.removed_units} + removed);
  // Keeps the division below from a zero divisor; such a line adds units but no value.
  if (quantity <= 0) return;
  const auto share =
      (Int128{removed} * std::max<std::int64_t>(line_total(line), 0) + quantity / 2) / quantity;
  change.removed_minor = saturate(change.removed_minor + share);
}

}  // namespace

Json empty_basket() {
  return Json::object({{"lines", Json::array()}, {"orderDiscountMinor", 0}, {"taxMinor", 0}});
}

bool baskets_equivalent(const Json& a, const Json& b) {
  return same_discount_and_tax(a, b) && normalized_lines(a) == normalized_lines(b);
}

BasketChange compare_baskets(const Json& before, const Json& after) {
  require(after["lines"].is_array(), "Invalid activity basket.");
  const auto& lines = after["lines"].items();
  require(lines.size() <= kMaxLines, "Activity basket exceeds supported limit.");

  BasketChange change{.needs_review = !same_discount_and_tax(before, after)};
  for (const auto& old_line : before["lines"].items()) {
    const auto& key = old_line["key"];
    const auto kept = std::ranges::find_if(lines, [&](const Json& line) { return line["key"] == key; });
    const bool found = kept != lines.end();
    // A line that is gone has 0 left, so all its units count as removed.
    count_removed(change, old_line, found ? integer_of((*kept)["quantity"]) : 0);
    if (found && was_repriced(old_line, *kept)) change.needs_review = true;
  }
  return change;
}

}  // namespace pos::activity
