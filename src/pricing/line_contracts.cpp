/*
 * Holds a sale against the current catalogue and the store's contract. The policies of the whole
 * cart are checked first, then the retail packaging and the stock units of each line. Both unit
 * checks price the line's selections again from the catalogue's configuration and require the
 * result to equal the line's snapshot, so a configuration that has changed since the item was
 * chosen refuses the sale.
 */
#include "pricing/line_contracts.h"

#include <cmath>

#include "catalog/store.h"
#include "pricing/item_policy.h"
#include "pricing/money.h"
#include "pricing/product_details.h"
#include "pricing/stock_units.h"

namespace pos::pricing {
namespace {

// `contract` is the store's capability contract, and null when it has none.

void check_packaging(const SaleItemInput& line, const Json& details, const Json& contract) {
  const auto& configuration = details["retailPackagingConfig"];
  const bool in_force = contract["retailPackagingSalesContractVersion"] == 1;
  // Selections may be missing while the contract is not in force or the product has no packaging.
  refuse_unless(line.packaging_selections || !in_force || configuration.is_null(),
                "Retail packaging selections are missing. Sync and reopen item details.");
  // A snapshot without selections goes on, to be refused below.
  if (!line.packaging_selections && !line.retail_packaging_snapshot) return;

  refuse_unless(!contract.is_null(), "Sync store configuration before selecting packaging.");
  // Packaging needs `enabled` to be false and stock units need it to be true, so a line cannot use
  // both.
  refuse_unless(
      in_force && contract["enabled"] == false && !line.unit_selections && !line.stock_unit_snapshot,
      "Retail packaging sale contract is not enabled for this merchant.");
  refuse_unless(line.packaging_selections.has_value(), "Retail selections are missing. Reopen item details.");
  const auto priced = price_stock_units(configuration, line.quantity, *line.packaging_selections);
  // A price of 2.50 is exactly 250 cents and passes; 2.505 is refused.
  refuse_unless(line.unit_price >= 0 && amount_is_cents(line.unit_price, std::round(line.unit_price * 100)),
                "Retail base price must have at most two decimals.");
  refuse_unless(Json(line.retail_packaging_snapshot) == priced,
                "Retail packaging changed. Sync and reselect this item.");
}

void check_unit_prices(const SaleItemInput& line, const Json& priced) {
  const auto& subtotal = priced["salePricing"]["subtotal"];
  refuse_unless(subtotal.is_string(), "Refresh and verify unit pricing before charging.");
  const auto loose_price = static_cast<double>(parse_money_cents(priced["pricing"]["loosePrice"]));
  // The subtotal is compared as text, so `12.5` does not match `12.50`. The line's unit price is
  // that of one base unit. A discount per unit passes only with policy pricing, which
  // `evaluate_item_policy` has already checked against the quote.
  refuse_unless(
      line.expected_unit_subtotal == subtotal.text() && amount_is_cents(line.unit_price, loose_price) &&
          (line.discount_amount == 0 || line.item_policy_pricing),
      "UNIT_PRICE_CONFIRMATION_REQUIRED: Refresh this item and verify the exact selling unit subtotal. Per-unit discounts are not supported; use invoice discount.");
}

void check_stock_units(const SaleItemInput& line, const Json& details, const Json& contract) {
  const auto& configuration = details["stockUnitConfig"];
  if (!line.unit_selections) {
    refuse_unless(!line.stock_unit_snapshot, "Unit selections are missing. Reopen item details.");
    // A line chosen without units is refused once the store has units enabled and the product has
    // them configured.
    refuse_unless(
        contract["enabled"] != true || configuration.is_null(),
        "This item now has configured stock units. Reopen item details and verify the quantity and price.");
    return;
  }
  refuse_unless(!contract.is_null(), "Sync store configuration before selecting units.");
  refuse_unless(contract["enabled"] == true && contract["unitConversionsEnabled"] == true &&
                    contract["stockUnitContractVersion"] == 1 && contract["unitPriceBasis"] == "BASE_UNIT",
                "Supported base-unit conversion is not enabled for this store. Sync before retrying.");
  const auto priced = price_stock_units(configuration, line.quantity, *line.unit_selections);
  // Units without pricing skip the price check but must still match the snapshot.
  if (!priced["pricing"].is_null()) check_unit_prices(line, priced);
  refuse_unless(Json(line.stock_unit_snapshot) == priced,
                "Item unit configuration changed. Reopen item details before retrying.");
}

}  // namespace

void validate_sale_item_contracts(db::Connection& db, const CompleteSaleInput& sale) {
  // Must come first, because the discount rule in `check_unit_prices` relies on it.
  evaluate_item_policy(sale, &db);
  const Json contract = catalog::read_pharmacy_config(db);
  for (const auto& line : sale.items) {
    const auto details = read_product_details(db, line.product_id);
    check_packaging(line, details, contract);
    check_stock_units(line, details, contract);
  }
}

}  // namespace pos::pricing
