/*
 * Works out what a line is worth in rupees and decides whether a committed line agrees with the
 * stored one. Lines with policy or unit pricing go through `unit_priced_subtotal`, which prices
 * units again from the line's own snapshot. The comparison treats selections as unordered keys and
 * amounts as minor units.
 */
#include "pricing/line_totals.h"

#include <set>
#include <tuple>

#include "pricing/money.h"
#include "pricing/stock_units.h"

namespace pos::pricing {
namespace {

using SelectionKey = std::tuple<std::string, std::int64_t, std::string>;  // code, quantity, version

// None when a selection is malformed. A text in `shared_version` stands for each selection's own.
std::optional<std::multiset<SelectionKey>> selection_keys(const Json& selections,
                                                          const Json& shared_version) {
  if (!selections.is_array()) return std::nullopt;
  // A multiset ignores order but counts repeats: BOX 1 twice differs from BOX 1 once, and from BOX
  // 2.
  std::multiset<SelectionKey> keys;
  for (const auto& selection : selections.items()) {
    const auto& version = shared_version.is_string() ? shared_version : selection["version"];
    const auto quantity = selection["quantity"].as_int();
    // `!quantity` asks whether there is an integer at all, so a quantity of zero passes here.
    if (!selection["code"].is_string() || !quantity || !version.is_string()) return std::nullopt;
    keys.emplace(selection["code"].text(), *quantity, version.text());
  }
  return keys;
}

bool snapshot_holds(const Json& snapshot, const Json& selections, const Json& quantity) {
  const auto chosen = selection_keys(selections, nullptr);
  // Two empty optionals compare equal, so without the test of `chosen` two malformed lists would
  // count as a match.
  return chosen && chosen == selection_keys(snapshot["selections"], snapshot["version"]) &&
         quantity == snapshot["baseQuantity"];
}

}  // namespace

bool has_unit_pricing(const SaleItemInput& line) {
  return line.stock_unit_snapshot && !(*line.stock_unit_snapshot)["pricing"].is_null();
}

double unit_priced_subtotal(const SaleItemInput& line) {
  if (!has_unit_pricing(line)) {
    // A line that expects a unit subtotal must not fall back to quantity times price when its
    // priced snapshot is gone.
    refuse_unless(!line.expected_unit_subtotal, "Unit price snapshot missing. Refresh this item.");
    return static_cast<double>(line.quantity) * line.unit_price;
  }
  refuse_unless(line.unit_selections.has_value(), "Saved selling units missing. Refresh this item.");
  // The snapshot serves as its own price list: priced again with the line's quantity and
  // selections, it must come out identical.
  const auto priced = price_stock_units(*line.stock_unit_snapshot, line.quantity, *line.unit_selections);
  const auto& subtotal = priced["salePricing"]["subtotal"];
  refuse_unless(priced == *line.stock_unit_snapshot && line.expected_unit_subtotal == subtotal.text() &&
                    (line.discount_amount == 0 || line.item_policy_pricing),
                "Saved unit pricing changed. Refresh and reselect the selling unit.");
  return cents_to_amount(parse_money_cents(subtotal));
}

double sale_line_total(const SaleItemInput& line) {
  if (line.item_policy_pricing) {
    const double subtotal = unit_priced_subtotal(line);
    // Uses the discount of the whole line, as the one per base unit may have no exact double:
    // 145.0 / 105 has none, while 1000 − 145.00 gives 855.
    return subtotal - cents_to_amount(parse_money_cents((*line.item_policy_pricing)["itemDiscount"]));
  }
  // No discount is left to take off: without policy pricing, a unit-priced line with a discount is
  // refused.
  if (has_unit_pricing(line)) return unit_priced_subtotal(line);
  const double final_price = line.unit_price - line.discount_amount;
  // A discount above the price makes the line free, not negative: 10 less 12 counts as 0.
  return static_cast<double>(line.quantity) * (final_price > 0 ? final_price : 0);
}

bool unit_selections_match(const Json& local, const Json& committed) {
  const auto& packaging = local["packagingSelections"];
  if (!packaging.is_null() &&
      !snapshot_holds(committed["retailPackagingSnapshot"], packaging, local["quantity"])) {
    return false;
  }
  // A line without unit selections is settled by the packaging check alone.
  if (local["unitSelections"].is_null()) return true;
  if (!snapshot_holds(committed["stockUnitSnapshot"], local["unitSelections"], local["quantity"]))
    return false;
  const auto& expected_subtotal = local["expectedUnitSubtotal"];
  return expected_subtotal.is_null() || unit_line_amounts_match(local, committed, expected_subtotal);
}

bool unit_line_amounts_match(const Json& local, const Json& committed, const Json& expected_subtotal) {
  try {
    const auto subtotal = parse_money_cents(expected_subtotal);
    // Without an item discount the committed total must equal the subtotal; 1000.00 less 145.00
    // must be 85500. A committed amount that cannot be read is an empty optional, which equals no
    // number.
    const auto discount = json_money_to_cents(local["itemPolicyPricing"]["itemDiscount"]).value_or(0);
    return json_money_to_cents(committed["stockUnitSnapshot"]["salePricing"]["subtotal"]) == subtotal &&
           json_money_to_cents(committed["lineTotal"]) == subtotal - discount;
  } catch (const SaleRefusal&) {
    // A malformed expected subtotal means no match; errors of other kinds pass through.
    return false;
  }
}

std::optional<Json> line_total_or_unit_subtotal(const Json& line_total, const Json& line) {
  if (!line_total.is_null()) return line_total;
  // `find` keeps a missing subtotal apart from one that is null.
  const auto* subtotal = line["stockUnitSnapshot"]["salePricing"].find("subtotal");
  if (!subtotal) return std::nullopt;
  return *subtotal;
}

}  // namespace pos::pricing
