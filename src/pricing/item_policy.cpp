/*
 * Checks the item-policy quote saved with a sale by working out its amounts again in whole minor
 * units, and refuses the sale at the first mismatch. `evaluate_item_policy` leads: it compares the
 * lines with the catalogue when it has one, then checks the quote's hash and shape, then its items
 * one by one. The amounts of the items are collected on the way, because the spread of the invoice
 * discount and the totals can be checked only over the whole cart. Nothing is corrected: a sale
 * passes as it stands or not at all.
 */
#include "pricing/item_policy.h"

#include "base/bytes.h"
#include "pricing/line_totals.h"
#include "pricing/money.h"
#include "pricing/original_paid.h"
#include "pricing/product_details.h"

namespace pos::pricing {
namespace {

// Percentages are parsed like money, with two decimals, so 12.50 percent is 1'250 and the whole is
// 10'000.
constexpr std::int64_t kHundredPercent = 10'000;

// The amounts of one quote item, or their sums, in minor units.
struct Amounts {
  Int128 gross = 0;
  Int128 item_discount = 0;
  Int128 invoice_discount = 0;
  Int128 tax = 0;

  Int128 discounts() const { return item_discount + invoice_discount; }
};

// Returns the product's details.
Json check_against_catalogue(db::Connection& catalogue, const SaleItemInput& line) {
  auto details = read_product_details(catalogue, line.product_id);
  // Compared for lines without a snapshot too, so a product that has gained a policy since it was
  // put in the cart is refused.
  refuse_unless(details["attributes"]["itemPolicy"] == Json(line.item_policy_snapshot),
                "ITEM_POLICY_CHANGED: Sync and review this item before charging.");
  if (line.item_policy_snapshot) {
    const auto price =
        catalogue.value<double>("SELECT regular_price FROM products WHERE id=?1", line.product_id);
    // Compared in cents, so that the tiny errors of floating point do not count as a changed
    // price.
    refuse_unless(amount_to_cents(line.unit_price) == amount_to_cents(price),
                  "ITEM_POLICY_PRICE_OVERRIDE: Review catalog price.");
  }
  return details;
}

bool carries_policy_data(const CompleteSaleInput& sale) {
  const auto is_policy_priced = [](const SaleItemInput& line) {
    return line.item_policy_pricing || line.item_policy_auto_discount;
  };
  return sale.expected_policy_quote || sale.policy_quote_json ||
         std::ranges::any_of(sale.items, is_policy_priced);
}

Json read_saved_quote(const CompleteSaleInput& sale) {
  refuse_unless(sale.policy_quote_json.has_value(), "Saved item policy quote missing");
  // The hash covers the exact saved text, so it is checked before parsing; the same JSON written
  // differently would not match. A missing hash is refused as well.
  refuse_unless(sale.expected_policy_quote == sha256_hex(*sale.policy_quote_json),
                "Saved item policy quote hash mismatch");
  auto quote = Json::try_parse(*sale.policy_quote_json);
  refuse_unless(quote.has_value(), "Invalid saved item policy quote");
  // Equal counts let the caller pair quote items with cart lines by position.
  refuse_unless((*quote)["items"].items().size() == sale.items.size(), "Saved policy items mismatch");
  refuse_unless((*quote)["version"] == 1, "Unsupported saved policy quote");
  return std::move(*quote);
}

Amounts read_quote_item(const SaleItemInput& line, const Json& item) {
  // `item_policy_pricing` is tested before it is read, and must equal the quote's item as a whole.
  refuse_unless(line.quantity >= 1 && item["productId"] == line.product_id &&
                    item["quantity"] == line.quantity && line.item_policy_pricing &&
                    *line.item_policy_pricing == item,
                "Saved policy line mismatch");
  const Amounts amounts{parse_money_cents(item["gross"]), parse_money_cents(item["itemDiscount"]),
                        parse_money_cents(item["invoiceDiscount"]), parse_money_cents(item["tax"])};
  // The item discount is the line's discount per unit times its quantity: 3 units at 1.25 must
  // give 375. As discounts cannot exceed the gross, what is left of a line is never negative.
  refuse_unless(
      amount_to_cents(unit_priced_subtotal(line)) == amounts.gross && amounts.discounts() <= amounts.gross &&
          amount_to_cents(static_cast<double>(line.quantity) * line.discount_amount) == amounts.item_discount,
      "Saved policy amounts mismatch");
  refuse_unless(item["policy"] == Json(line.item_policy_snapshot), "Saved policy snapshot mismatch");
  return amounts;
}

void check_item_is_allowed(const Json& policy, std::string_view payment_method) {
  // Credit is refused by an explicit `false`; a policy that does not mention `allowDue` lets it
  // pass.
  const bool due_refused = payment_method == "CREDIT" && policy["allowDue"] == false;
  refuse_unless(policy["version"] == 1 && policy["itemAlert"] != "BLOCK" && !due_refused,
                "ITEM_POLICY_BLOCKED: Item cannot use this sale/payment method.");
}

void check_discounts(const Json& policy, const SaleItemInput& line, const Amounts& amounts) {
  const auto first = parse_money_cents(policy["saleDiscountPercent"]);
  const auto second = parse_money_cents(policy["secondaryDiscountPercent"]);
  const auto maximum = parse_money_cents(policy["maxSaleDiscountPercent"]);
  // Above 100 percent, the remainders below would turn negative.
  refuse_unless(std::max({first, second, maximum}) <= kHundredPercent, "Invalid policy discount percent");

  // The second discount applies to what the first one leaves.
  constexpr auto kWhole = kHundredPercent * kHundredPercent;
  // With 10 and 5 percent, 9'000 * 9'500 = 85'500'000 of 100'000'000 is left, so the discount is
  // 14.5 percent, not 15. It is rounded once, at the end: a gross of 20'000 gives 2'900.
  const auto left = (kHundredPercent - first) * (kHundredPercent - second);
  const bool is_automatic = amounts.item_discount == rounded_share(amounts.gross, kWhole - left, kWhole);
  // A locked line must have exactly the automatic discount and no share of an invoice discount.
  const bool breaks_lock =
      policy["discountLocked"] == true && (!is_automatic || amounts.invoice_discount != 0);
  // Without a lock, a discount set by hand passes if the line is not marked as automatic. The
  // maximum covers both discounts together: at 20 percent, a gross of 20'000 allows 4'000.
  refuse_unless((is_automatic || !line.item_policy_auto_discount) && !breaks_lock &&
                    amounts.discounts() <= rounded_share(amounts.gross, maximum, kHundredPercent),
                "ITEM_POLICY_DISCOUNT: Review locked/maximum discount.");
}

// The catalogue's when there are details, else the line's own.
Json pack_configuration(const SaleItemInput& line, const Json* details) {
  if (details == nullptr)
    return line.stock_unit_snapshot ? line.stock_unit_snapshot : line.retail_packaging_snapshot;
  // Stock units come before retail packaging, in the same order as for the line's own snapshots
  // above.
  const auto& stock_units = (*details)["stockUnitConfig"];
  return stock_units.is_null() ? (*details)["retailPackagingConfig"] : stock_units;
}

void check_pack_tax(const Json& policy, const SaleItemInput& line, const Json& configuration, Int128 tax) {
  const auto pack_tax = parse_money_cents(policy["packSalesTax"]);
  // A pack tax cannot be divided while several units are listed and none is named as the pack.
  refuse_unless(pack_tax == 0 || !needs_price_unit(line.stock_unit_snapshot),
                "ITEM_POLICY_TAX_UNIT_REQUIRED: Configure pharmacy pricing pack.");
  // Without a configuration the line's saved factor is used, but at least 1. A saved 0 therefore
  // becomes 1 here and fails the comparison below, so the tax is never divided by zero.
  const auto factor = configuration.is_null()
                          ? std::max<std::int64_t>(line.item_policy_pack_factor.value_or(1), 1)
                          : policy_pack_factor(configuration);
  refuse_unless(line.item_policy_pack_factor.value_or(factor) == factor, "Saved policy pack factor mismatch");
  const bool is_taxed = policy["taxable"] == true && policy["taxSchedule"] == "PACK_TAX";
  // A pack tax of 15.00 on packs of 10 gives 1'500 * 4 / 10 = 600 for 4 base units. A line not
  // taxed this way must have a tax of zero.
  refuse_unless(tax == (is_taxed ? rounded_share(pack_tax, line.quantity, factor) : 0),
                "ITEM_POLICY_TAX: Review fixed pack tax.");
}

Amounts sum_of(const std::vector<Amounts>& lines) {
  Amounts sum;
  for (const auto& line : lines) {
    sum.gross += line.gross;
    sum.item_discount += line.item_discount;
    sum.invoice_discount += line.invoice_discount;
    sum.tax += line.tax;
  }
  return sum;
}

// The invoice discount is spread over the lines, in cart order, by what each costs after its own discount.
void check_invoice_discount_spread(const std::vector<Amounts>& lines, const Amounts& sum) {
  std::vector<OriginalPaidLine> weights;
  // Lines that cost 6'000 and 3'000 after their own discounts share an invoice discount of 900 as
  // 600 and 300.
  for (const auto& line : lines) weights.push_back({.amount_minor = line.gross - line.item_discount});
  const auto shares = allocate_original_paid(weights, sum.invoice_discount);
  refuse_unless(std::ranges::equal(lines, shares, {}, &Amounts::invoice_discount),
                "Saved invoice discount allocation mismatch");
}

// The quote and the sale state each total separately, and both must equal the sum of the lines.
// With a gross of 20'000, discounts of 2'900 and tax of 600, the grand total is 17'700.
void check_totals(const Json& quote, const SaleTotalsInput& totals, const Amounts& sum) {
  const auto check = [&](std::string_view key, double stated, Int128 computed) {
    refuse_unless(parse_money_cents(quote[key]) == computed && amount_to_cents(stated) == computed,
                  "Item policy totals mismatch. Review before charging.");
  };
  check("subtotal", totals.subtotal, sum.gross);
  check("discountTotal", totals.discount_total, sum.discounts());
  check("taxAmount", totals.tax_amount, sum.tax);
  check("grandTotal", totals.grand_total, sum.gross - sum.discounts() + sum.tax);
}

}  // namespace

void evaluate_item_policy(const CompleteSaleInput& sale, db::Connection* catalogue) {
  // One entry per cart line, in the same order, or none at all without a catalogue.
  std::vector<Json> details;
  if (catalogue) {
    for (const auto& line : sale.items) details.push_back(check_against_catalogue(*catalogue, line));
  }
  if (std::ranges::none_of(sale.items,
                           [](const auto& line) { return line.item_policy_snapshot.has_value(); })) {
    // A cart without policies must not carry leftovers of a quote either.
    return refuse_unless(!carries_policy_data(sale), "Missing saved item policy");
  }

  const auto quote = read_saved_quote(sale);
  std::vector<Amounts> lines;
  for (std::size_t i = 0; i < sale.items.size(); ++i) {
    const auto& line = sale.items[i];
    // Lines without a policy are checked against the quote too, since the invoice discount and the
    // totals include them.
    const auto& amounts = lines.emplace_back(read_quote_item(line, quote["items"][i]));
    if (!line.item_policy_snapshot) continue;
    const auto& policy = *line.item_policy_snapshot;
    check_item_is_allowed(policy, sale.payment_method);
    check_discounts(policy, line, amounts);
    check_pack_tax(policy, line, pack_configuration(line, catalogue ? &details[i] : nullptr), amounts.tax);
  }
  const auto sum = sum_of(lines);
  check_invoice_discount_spread(lines, sum);
  check_totals(quote, sale.totals, sum);
}

// Takes the first unit whose code is the price unit, or the largest factor when no price unit is
// named. With factors 1, 10 and 100, naming the second gives 10 and naming none gives 100.
std::int64_t policy_pack_factor(const Json& configuration) {
  if (configuration.is_null()) return 1;
  refuse_unless(configuration["units"].is_array(), "Invalid policy pack configuration");
  const auto& price_unit = configuration["pricing"]["priceUnit"];
  std::optional<std::int64_t> factor;
  for (const auto& unit : configuration["units"].items()) {
    if (!price_unit.is_string()) {
      // An empty optional is less than any number, so the first factor found replaces it.
      factor = std::max(factor, unit["factor"].as_int());
    } else if (unit["code"] == price_unit) {
      factor = unit["factor"].as_int();
      break;
    }
  }
  // Also refuses an empty factor, as when there are no units or none has the price unit's code.
  refuse_unless(factor > 0, "Invalid policy pack factor");
  return *factor;
}

bool needs_price_unit(const Json& snapshot) {
  return snapshot["units"].items().size() > 1 && snapshot["pricing"]["priceUnit"].is_null();
}

}  // namespace pos::pricing
