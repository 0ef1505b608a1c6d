/*
 * Prices a return from what the local database holds about the sale, or hands the sale to the
 * cloud when its pricing calls for that. The local path fills one OriginalSale in a fixed order:
 * the header, the sold lines, the recorded paid amounts, then the earlier refunds. Each requested
 * item is then priced from that state, which pricing itself leaves unchanged. Sums stay in whole
 * minor units, and become rupees when the result is written.
 */
#include "refunds/quote.h"

#include <algorithm>
#include <set>

#include "pricing/money.h"
#include "pricing/original_paid.h"
#include "refunds/basis.h"
#include "refunds/cloud_sale.h"

namespace pos::refunds {
namespace {

using pricing::amount_to_minor_units;

constexpr std::size_t kMaxRefundLines = 200;

// Amounts are in minor units.
struct SoldLine {
  std::int64_t quantity = 0;
  // What one unit cost after its own discount. It prices older saved refunds that carry no amount;
  // new refunds are priced from `paid`.
  std::int64_t unit_price = 0;
  Int128 paid = 0;
  Int128 refunded_units = 0;
  Int128 refunded_amount = 0;
};

struct OriginalSale {
  std::string id;
  std::string receipt_no;
  std::int64_t subtotal = 0;
  std::int64_t grand_total = 0;
  std::map<std::string, SoldLine> lines;  // by product id
  Int128 refunded_total = 0;
};

double to_rupees(Int128 minor) {
  return pricing::cents_to_amount(static_cast<std::int64_t>(minor));
}

OriginalSale read_sale(db::Connection& db, const std::string& sale_id) {
  auto row = db.query(
      "SELECT receipt_json,payment_method,subtotal,grand_total,sale_number FROM sales WHERE id=?1", sale_id);
  require(row.next(), "Select a completed local sale before refunding.");
  // A receipt that does not parse is read as null Json, not refused here.
  const auto receipt = Json::try_parse(row.text(0)).value_or(Json());
  // quote_refund and record_refund send pack-priced and credit sales to the cloud beforehand.
  // These two refusals cover a caller that comes to price_refund_lines directly.
  require(
      std::ranges::none_of(receipt["items"].items(), has_pack_pricing),
      "This sale uses original pack-price allocations. Use the merchant refund flow until this POS supports its historical refund ledger. No refund has been saved.");
  require(
      row.text(1) != "CREDIT",
      "This credit return needs verified sale-linked payments before cash or debt adjustment. No refund has been recorded.");
  return {.id = sale_id,
          .receipt_no = row.optional_text(4).value_or(""),
          .subtotal = amount_to_minor_units(row.real(2)),
          .grand_total = amount_to_minor_units(row.real(3))};
}

// Gives each line its proportional share of the grand total.
void read_lines(db::Connection& db, OriginalSale& sale) {
  std::vector<pricing::OriginalPaidLine> weights;
  for (
      const auto& row : db.query(
          "SELECT product_id,quantity,unit_price,discount_amount,line_total FROM sale_items WHERE sale_id=?1",
          sale.id)) {
    weights.push_back({row.text(0), amount_to_minor_units(row.real(4))});
    // The discount is per unit and cannot push the price below zero: 10.00 less 2.50 gives 750,
    // and 10.00 less 12.00 gives 0.
    const SoldLine line{.quantity = row.integer(1),
                        .unit_price = amount_to_minor_units(std::max(0.0, row.real(2) - row.real(3)))};
    // Refunds name a product and not a sale line, so with two lines of one product nothing would
    // tell which price the returned unit had.
    require(sale.lines.emplace(row.text(0), line).second,
            "Original sale has multiple price lines. Reconcile this refund through the merchant portal.");
  }
  // For example, line totals of 30.00 and 20.00 under a grand total of 45.00 get 2700 and 1800.
  // The shares come back in the order of `weights`, which is how they find their lines again.
  const auto shares = pricing::allocate_original_paid(weights, sale.grand_total);
  for (std::size_t i = 0; i < shares.size(); ++i) sale.lines[weights[i].key].paid = shares[i];
}

// The basis recorded at sale time replaces those shares; sales of earlier releases have none.
void read_basis(db::Connection& db, OriginalSale& sale) {
  // Needs read_lines to have run: the sold lines must exist for the count to be compared, and the
  // proportional shares would otherwise overwrite the recorded amounts.
  std::size_t count = 0;
  Int128 total = 0;
  for (
      const auto& row : db.query(
          "SELECT s.product_id,b.paid_minor FROM sale_items s JOIN sale_refund_basis b ON b.sale_item_id=s.id "
          "WHERE s.sale_id=?1 AND b.version=1",
          sale.id)) {
    sale.lines[row.text(0)].paid = row.integer(1);
    total += row.integer(1);
    ++count;
  }
  // Either no line has a recorded amount or each one does and they add up to the grand total. With
  // one of two lines recorded, a recorded amount would be mixed with a share worked out on another
  // footing.
  require(count == 0 || (count == sale.lines.size() && total == sale.grand_total),
          "Original paid allocations need reconciliation.");
}

// Returns the item's amount.
Int128 count_refunded_item(OriginalSale& sale, const Json& item) {
  const auto product_id = required(item["productId"].as_string(), "Saved refund product is missing");
  const auto units = required(item["returnQuantity"].as_int(), "Saved refund quantity is missing");
  require(units >= 1, "Saved refund quantities need reconciliation");
  // The product may be absent from the sale. That is tolerated while the item has a recorded
  // amount, which still counts towards its refund's total.
  const auto line = sale.lines.find(product_id);

  Int128 amount = 0;
  if (const auto recorded = item["refundAmount"].as_double()) {
    amount = amount_to_minor_units(*recorded);
  } else {
    // Without a recorded amount the unit price stands in for it, which holds only if nothing was
    // taken off or added at the level of the whole sale. Two units at 1000 then count as 2000.
    require(
        sale.subtotal == sale.grand_total,
        "An older discounted refund needs its original amount breakdown reconciled before another refund.");
    require(line != sale.lines.end(), "Original refund product is missing");
    amount = Int128{units} * line->second.unit_price;
  }
  if (line != sale.lines.end()) {
    line->second.refunded_units += units;
    line->second.refunded_amount += amount;
  }
  return amount;
}

// Refunds may be filed under the sale's id, under its receipt number, or under nothing. For the
// last kind the payload's `saleId` decides, so the payload is parsed first, and an unreadable one
// stops the quote because it might belong to this sale.
void read_earlier_refunds(db::Connection& db, OriginalSale& sale) {
  for (const auto& row : db.query("SELECT sale_id,total_amount,payload_json FROM returns_refunds "
                                  "WHERE sale_id IN (?1,?2,'') OR sale_id IS NULL",
                                  sale.id, sale.receipt_no)) {
    const auto refund =
        required(Json::try_parse(row.text(2)), "Saved refund details need review before another refund.");
    const bool filed_under_sale = !row.optional_text(0).value_or("").empty();
    if (!filed_under_sale && refund["saleId"] != sale.id) continue;

    const auto total = amount_to_minor_units(row.real(1));
    require(refund["items"].is_array(), "Saved refund breakdown is missing");
    Int128 itemised = 0;
    for (const auto& item : refund["items"].items()) itemised += count_refunded_item(sale, item);
    // The items must explain the stored total to the minor unit. A refund of 10.00 whose one item
    // says 9.00 stops the quote, as it is unclear how much of the line has been given back.
    require(itemised == total, "Saved refund amounts need reconciliation before another refund.");
    sale.refunded_total += total;
  }
}

Int128 price_units(const OriginalSale& sale, const std::string& product_id, std::int64_t units) {
  require(sale.lines.contains(product_id), "Refund item does not belong to the original sale");
  const auto& line = sale.lines.at(product_id);
  require(line.quantity - line.refunded_units >= units,
          "Refund quantity exceeds the remaining sold quantity");
  // The units and the amount already given back go in along with the amount paid, so that rounding
  // in one refund is made up by later ones and a fully returned line gives back exactly `paid`.
  return pricing::prorate_refund_amount(
      line.paid, line.quantity, static_cast<std::int64_t>(line.refunded_units), line.refunded_amount, units);
}

}  // namespace

Json quote_refund(const AppState& state, const std::string& sale_id, const Json& items) {
  auto db = db::open_db(state.db_path);
  return sale_needs_online_refund(db, sale_id) ? verify_credit_refund_quote(state, db, sale_id, items)
                                               : price_refund_lines(db, sale_id, items);
}

bool sale_needs_online_refund(db::Connection& db, std::string_view sale_id) {
  if (db.value<std::string>("SELECT payment_method FROM sales WHERE id=?1", sale_id) == "CREDIT") return true;
  const auto receipt = read_receipt(db, sale_id);
  // One such line is enough to send the whole sale to the cloud, including its plainly priced
  // lines.
  return std::ranges::any_of(receipt["items"].items(), [](const Json& line) {
    return has_pack_pricing(line) || !policy_pricing_of(line).is_null();
  });
}

// Throws instead of returning a partial quote. The four reads depend on each other in this order.
Json price_refund_lines(db::Connection& db, const std::string& sale_id, const Json& items) {
  auto sale = read_sale(db, sale_id);
  read_lines(db, sale);
  read_basis(db, sale);
  read_earlier_refunds(db, sale);

  require(!items.items().empty() && items.items().size() <= kMaxRefundLines,
          "Select at least one refundable item");
  std::set<std::string> requested;
  auto lines = Json::array();
  Int128 total = 0;
  for (const auto& item : items.items()) {
    const auto product_id = required(item["productId"].as_string(), "Refund product is missing");
    // A missing or fractional quantity becomes 0 here, and the next check refuses it.
    const auto units = item["returnQuantity"].as_int().value_or(0);
    require(units >= 1, "Refund quantity must be a positive whole number");
    // price_units compares each line with the same remaining quantity. Two lines of 2 units would
    // each pass against 3 sold units, though together they return 4.
    require(requested.insert(product_id).second, "Use one refund line per product");
    const auto amount = price_units(sale, product_id, units);
    lines.push_back(Json::object({{"productId", product_id}, {"refundAmount", to_rupees(amount)}}));
    total += amount;
  }

  const auto remaining = sale.grand_total - sale.refunded_total;
  // Covers both a sale with nothing left and a return worth nothing. With 500 left and 900 asked
  // for, this check passes and the next one refuses.
  require(std::min(remaining, total) >= 1, "No refundable amount remains for this sale");
  require(remaining >= total, "Earlier refund amounts need reconciliation before continuing.");
  return Json::object({{"totalAmount", to_rupees(total)}, {"items", std::move(lines)}});
}

}  // namespace pos::refunds
