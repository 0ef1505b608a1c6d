/*
 * Builds one priced sale that passes and shows that each listed change to it is refused with the
 * expected text. A fixture joins policy, units, line and quote into one input; a breach edits a
 * part before that join, so the copies made there already carry the edit. Two further tests price
 * units at the edge of the money range and compare a stored line with a committed one.
 */
#include "pricing/line_contracts.h"

#include <gtest/gtest.h>

#include "base/bytes.h"
#include "base/testing.h"
#include "pricing/line_totals.h"
#include "pricing/stock_units.h"

namespace pos::pricing {
namespace {

const std::string kVersion(64, 'a');

// A box of 100 costs 950.00 and a loose tablet 10.00, so 105 tablets sold as one box and five come
// to 950 + 50 = 1000, not 1050.
Json tablets() {
  return R"({"baseUnit": "TAB",
             "units": [{"code": "TAB", "label": "Tablet", "factor": 1}, {"code": "BOX", "label": "Box", "factor": 100}],
             "pricing": {"mode": "AUTO", "priceUnit": "BOX", "packPrice": "950.00", "loosePrice": "10.00"}})"_json
      .set("version", kVersion);
}

Json chosen(std::string_view code, std::int64_t quantity) {
  return Json::object({{"code", code}, {"quantity", quantity}, {"version", kVersion}});
}

// A box and five tablets: Rs 1000, less 10% and then 5%, plus a pack tax of Rs 5 a box.
struct PolicySale {
  // The percentages apply in turn: 10% of 1000 is 100, then 5% of the remaining 900 is 45, which
  // makes the item discount 145.00. With the invoice discount of 55.00 the sale gives 200 off,
  // exactly the 20% maximum. The tax is 5.00 × 105 / 100 = 5.25.
  Json policy = R"({"version": 1, "itemAlert": "NONE", "allowDue": false, "discountLocked": false,
                    "saleDiscountPercent": "10.00", "secondaryDiscountPercent": "5.00", "maxSaleDiscountPercent": "20.00",
                    "taxable": true, "taxSchedule": "PACK_TAX", "packSalesTax": "5.00"})"_json;
  Json item = R"({"productId": "p", "quantity": 105, "gross": "1000.00", "itemDiscount": "145.00",
                  "invoiceDiscount": "55.00", "tax": "5.25"})"_json;
  SaleItemInput line{.item_policy_auto_discount = true,
                     .expected_unit_subtotal = "1000.00",
                     .unit_selections = Json::array({chosen("BOX", 1), chosen("TAB", 5)}),
                     .stock_unit_snapshot =
                         price_stock_units(tablets(), 105, Json::array({chosen("BOX", 1), chosen("TAB", 5)})),
                     .product_id = "p",
                     .quantity = 105,
                     .unit_price = 10,
                     .discount_amount = 145.0 / 105};
  CompleteSaleInput sale{.payment_method = "CASH", .totals = {1000, 200, 5.25, 805.25}};

  // Binds the parts to one another, as the page does, so that a test changes one thing only.
  CompleteSaleInput bound() {
    line.item_policy_snapshot = policy;
    // `set` changes `item` itself, so the quote's items built below hold the policy too. The line
    // is copied into the sale next, so its members must be complete by then.
    line.item_policy_pricing = item.set("policy", policy);
    sale.items = {line};
    sale.policy_quote_json =
        R"({"version": 1, "subtotal": "1000.00", "discountTotal": "200.00", "taxAmount": "5.25",
                                 "grandTotal": "805.25"})"_json.set("items", Json::array({item}))
            .dump();
    // A hash that a breach has put in place stays. Otherwise it is taken from the quote just
    // built, so an edited amount does not show up as a hash mismatch.
    sale.expected_policy_quote = sale.expected_policy_quote.value_or(sha256_hex(*sale.policy_quote_json));
    return sale;
  }
};

TEST(SavedPricing, EveryBreachOfThePolicyOrTheUnitsIsARefusal) {
  const std::pair<void (*)(PolicySale&), std::string_view> cases[] = {
      {[](PolicySale& s) { s.sale.payment_method = "CREDIT"; }, "ITEM_POLICY_BLOCKED"},
      {[](PolicySale& s) { s.policy.set("itemAlert", "BLOCK"); }, "ITEM_POLICY_BLOCKED"},
      {[](PolicySale& s) { s.policy.set("discountLocked", true); }, "ITEM_POLICY_DISCOUNT"},
      {[](PolicySale& s) { s.policy.set("maxSaleDiscountPercent", "19.99"); }, "ITEM_POLICY_DISCOUNT"},
      {[](PolicySale& s) { s.policy.set("saleDiscountPercent", "10.01"); }, "ITEM_POLICY_DISCOUNT"},
      {[](PolicySale& s) { s.policy.set("taxable", false); }, "ITEM_POLICY_TAX"},
      {[](PolicySale& s) { s.item.set("gross", "999.99"); }, "Saved policy amounts mismatch"},
      {[](PolicySale& s) { s.item.set("quantity", 105.0); }, "Saved policy line mismatch"},
      {[](PolicySale& s) { s.line.item_policy_pack_factor = 10; }, "Saved policy pack factor mismatch"},
      {[](PolicySale& s) { s.sale.totals.grand_total = 805.24; }, "Item policy totals mismatch"},
      {[](PolicySale& s) { s.sale.expected_policy_quote = kVersion; },
       "Saved item policy quote hash mismatch"},
      {[](PolicySale& s) { s.line.unit_price = 9.99; }, "INVALID_SAVED_UNIT_PRICE"},
      {[](PolicySale& s) { s.line.stock_unit_snapshot->set("baseQuantity", 5); },
       "Saved unit pricing changed"},
      {[](PolicySale& s) { s.line.unit_selections = Json::array({chosen("BOX", 1)}); },
       "Selected units do not match"},
      {[](PolicySale& s) { s.line.unit_selections->push_back(chosen("BOX", 1)); },
       "Stock unit version changed"},
      {[](PolicySale& s) { s.line.packaging_selections = s.line.unit_selections; },
       "INVALID_SAVED_UNIT_SELECTIONS"}};

  // The unbroken sale has to pass, or the refusals below would prove nothing.
  const auto sound = PolicySale().bound();
  validate_saved_unit_pricing(sound);
  // Only the item discount comes off the line: 1000 − 145 = 855. The invoice discount of 55 is not
  // part of it.
  EXPECT_EQ(sale_line_total(sound.items[0]), 855);
  for (const auto& [breach, text] : cases) {
    PolicySale sale;
    breach(sale);
    const auto input = sale.bound();
    EXPECT_THROW(validate_saved_unit_pricing(input), SaleRefusal) << text;
    // Compares just the start of the message, so a case can name a code or the first words.
    EXPECT_EQ(failure_of([&] { validate_saved_unit_pricing(input); }).substr(0, text.size()), text);
  }
}

TEST(StockUnits, AmountsBeyondTheMoneyRangeAreRefused) {
  auto dear = tablets();
  dear.mutable_member("pricing").set("packPrice", "9999999999.99");
  EXPECT_EQ(price_stock_units(dear, 100, Json::array({chosen("BOX", 1)}))["salePricing"]["subtotal"],
            "9999999999.99");
  // Two boxes would come to 19999999999.98, which has eleven digits before the point.
  EXPECT_EQ(failure_of([&] { price_stock_units(dear, 200, Json::array({chosen("BOX", 2)})); }),
            "Unit subtotal exceeds the supported money range.");
}

TEST(CommittedLine, MustHoldTheSameUnitsAndTotal) {
  const auto line = PolicySale().bound().items[0];
  auto snapshot = *line.stock_unit_snapshot;
  // The order of the selections must not matter, so the reversed list still matches.
  std::ranges::reverse(snapshot.mutable_member("selections").mutable_items());
  auto committed = Json::object({{"stockUnitSnapshot", snapshot}, {"lineTotal", "855"}});
  EXPECT_TRUE(unit_selections_match(to_json(line), committed));
  // 1000 is the subtotal before the discount, not the line's total. The copy leaves `committed` as
  // it was for the last check.
  EXPECT_FALSE(unit_selections_match(to_json(line), Json(committed).set("lineTotal", 1000)));
  // The snapshot's version stands for that of its selections, so this change alone breaks the
  // match while codes, quantities and total still agree.
  committed.mutable_member("stockUnitSnapshot").set("version", std::string(64, 'b'));
  EXPECT_FALSE(unit_selections_match(to_json(line), committed));
}

}  // namespace
}  // namespace pos::pricing
