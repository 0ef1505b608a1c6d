/*
 * Adds up returned units and amounts by product, for one refund or for the stored refunds of a
 * sale, and works out the cash that refunds paid out. The quantity check before a save compares
 * these sums with what was sold. Unlike the pricing of a quote, the summing skips entries it
 * cannot read instead of stopping.
 */
#include "refunds/refunded.h"

#include "activity/amounts.h"
#include "base/text.h"

namespace pos::refunds {
namespace {

void add_items(RefundedByProduct& totals, const Json& refund) {
  for (const auto& item : refund["items"].items()) {
    const auto product_id = trim(item["productId"].text());
    // `returnQuantity` wins over `quantity`, which is used when the first is missing or not a
    // whole number.
    const auto units = item["returnQuantity"].as_int().value_or(item["quantity"].as_int().value_or(0));
    if (product_id.empty() || units < 1) continue;

    auto& total = totals[product_id];
    // Added in 128 bits and then clamped, so a huge saved quantity cannot wrap round to a small or
    // negative total.
    total.quantity = activity::saturate(Int128{total.quantity} + units);
    const auto amount = item["refundAmount"].as_double();
    // Once one item lacks its amount the product's total stays empty, whatever follows, as a
    // partial sum would look complete. Rounding after each addition keeps binary fractions from
    // piling up.
    if (amount && total.amount) {
      total.amount = std::round((*total.amount + *amount) * 100) / 100;
    } else {
      total.amount.reset();
    }
  }
}

}  // namespace

Quantities refund_quantities_by_product(const Json& refund) {
  RefundedByProduct totals;
  add_items(totals, refund);
  Quantities quantities;
  for (const auto& [product_id, total] : totals) quantities[product_id] = total.quantity;
  return quantities;
}

RefundedByProduct refunded_quantities_for_sale(db::Connection& db, std::string_view sale_id,
                                               std::string_view receipt_no) {
  // Without the test for an empty receipt number, a sale that has none would claim refunds whose
  // own reference is blank.
  const auto is_receipt = [&](const Json& id) { return !receipt_no.empty() && id == receipt_no; };
  const auto is_sale = [&](const Json& id) { return id == sale_id || is_receipt(id); };

  RefundedByProduct totals;
  for (const auto& row : db.query(
           "SELECT sale_id,payload_json FROM returns_refunds WHERE sale_id IN (?1,?2,'') OR sale_id IS NULL",
           sale_id, receipt_no)) {
    const auto refund = Json::try_parse(row.text(1)).value_or(Json());
    // The query also brings in rows filed under no sale, so the ids inside the payload get a say
    // here.
    if (is_sale(row.any(0)) || is_sale(refund["saleId"]) || is_receipt(refund["receiptNo"])) {
      add_items(totals, refund);
    }
  }
  return totals;
}

void check_refund_quantities(db::Connection& db, const std::string& sale_id, const Quantities& requested) {
  Quantities sold;
  for (const auto& row : db.query(
           "SELECT product_id,SUM(quantity) FROM sale_items WHERE sale_id=?1 GROUP BY product_id", sale_id)) {
    sold[row.optional_text(0).value_or("")] = row.integer(1);
  }
  require(!sold.empty(), "Original sale was not found in local SQLite.");

  const auto receipt_no = db.find_non_null<std::string>("SELECT sale_number FROM sales WHERE id=?1", sale_id);
  auto refunded = refunded_quantities_for_sale(db, sale_id, receipt_no.value_or(""));
  for (const auto& [product_id, units] : requested) {
    require(units >= 1, "Refund quantity must be greater than zero.");
    // A product that the sale never had reads as 0 sold and is refused. With 3 sold and 2
    // returned, asking for 2 more makes 4 and is refused, while 1 passes.
    require(Int128{refunded[product_id].quantity} + units <= sold[product_id],
            "Refund quantity exceeds remaining quantity for product " + product_id + ".");
  }
}

// A credit settlement counts with its cash part, other refunds with their full amount. "Original
// payment" is cash only if the sale was paid in cash. The join leaves out refunds whose `sale_id`
// is not a local sale's id, and SQLite's total() gives 0.0 when no row matches.
double cash_refund_total(db::Connection& db, std::string_view session_id) {
  return db.value<double>(R"(
      SELECT total(CASE WHEN r.method='Credit settlement'
                        THEN CAST(json_extract(r.payload_json,'$.creditSettlement.cashRefund') AS REAL)
                        ELSE r.total_amount END)
      FROM returns_refunds r JOIN sales s ON s.id=r.sale_id
      WHERE (?1='' OR CASE WHEN r.method='Credit settlement' THEN json_extract(r.payload_json,'$.refundSessionId')
                           ELSE s.session_id END=?1)
        AND (r.method IN ('Cash refund','CASH','Credit settlement')
             OR (r.method='Original payment' AND s.payment_method='CASH')))",
                          session_id);
}

}  // namespace pos::refunds
