/*
 * Prices a stored sale again and refuses it when a line's snapshot, selections or unit price
 * disagree. Nothing is returned or corrected: a sale passes when no check refuses it.
 */
#include "pricing/item_policy.h"
#include "pricing/line_contracts.h"
#include "pricing/line_totals.h"
#include "pricing/money.h"
#include "pricing/stock_units.h"

namespace pos::pricing {
namespace {

// Serves both kinds of snapshot. Snapshot and selections must be both present or both absent, and
// a line without either passes.
void check_snapshot_reprices(const std::optional<Json>& snapshot, const std::optional<Json>& selections,
                             std::int64_t quantity) {
  refuse_unless(snapshot.has_value() == selections.has_value(), "INVALID_SAVED_UNIT_SELECTIONS");
  if (!snapshot) return;
  // An edited amount or quantity makes the rebuilt snapshot differ from the saved one.
  refuse_unless(price_stock_units(*snapshot, quantity, *selections) == *snapshot,
                "INVALID_SAVED_UNIT_SNAPSHOT");
}

}  // namespace

void validate_saved_unit_pricing(const CompleteSaleInput& sale) {
  evaluate_item_policy(sale, nullptr);
  for (const auto& line : sale.items) {
    check_snapshot_reprices(line.stock_unit_snapshot, line.unit_selections, line.quantity);
    check_snapshot_reprices(line.retail_packaging_snapshot, line.packaging_selections, line.quantity);
    refuse_unless(!line.unit_selections || !line.packaging_selections, "INVALID_MIXED_UNIT_CONTRACT");
    if (has_unit_pricing(line)) {
      // The dereference relies on has_unit_pricing holding just for lines that have a stock-unit
      // snapshot.
      const auto loose_price = parse_money_cents((*line.stock_unit_snapshot)["pricing"]["loosePrice"]);
      refuse_unless(amount_is_cents(line.unit_price, static_cast<double>(loose_price)),
                    "INVALID_SAVED_UNIT_PRICE");
    }
    unit_priced_subtotal(line);
  }
}

}  // namespace pos::pricing
