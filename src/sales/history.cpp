/*
 * Builds the page's list of the 250 newest sales with their lines. Names, quantities and prices
 * come from sale_items, while policy, unit and packaging details come from the receipt JSON,
 * matched by product. Refunded quantities are joined to the lines, which decides whether the sale
 * can still be refunded. Damage stays within one sale: a receipt that can't be parsed costs only
 * the details it held, and a database error among the lines leaves that sale without items.
 */
#include "sales/history.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "base/text.h"
#include "pricing/line_totals.h"
#include "refunds/refunded.h"

namespace pos::sales {
namespace {

// Sales of earlier releases carry a placeholder for their cashier and counter; their session knows better.
constexpr std::string_view kNewestSales = R"(
    SELECT s.id,s.sale_number,s.register_id,s.session_id,
           iif(ifnull(s.cashier,'') IN ('','Local cashier'),rs.cashier,s.cashier),
           iif(ifnull(s.counter,'') IN ('','Counter 1'),rs.register_name,s.counter),
           s.payment_method,s.subtotal,s.discount_total,s.tax_amount,s.grand_total,s.cash_received,s.change_due,
           s.customer_name,s.customer_phone,s.sync_state,s.completed_at,s.status,s.receipt_json
    FROM sales s LEFT JOIN register_sessions rs ON rs.id=s.session_id
    ORDER BY datetime(s.completed_at) DESC,s.rowid DESC LIMIT 250)";

// A state without a branch of its own, such as CONFLICT, is shown as waiting for upload.
std::string display_sync_state(const std::string& stored) {
  if (is_one_of(stored, {"SYNCED", "ARCHIVED_UNSYNCED"})) return stored;
  return is_one_of(stored, {"FAILED", "FAILED_SYNC"}) ? "FAILED_SYNC" : "PENDING_UPLOAD";
}

std::string plain_decimal(double amount) {
  std::array<char, 400> text;  // holds any double
  // Without a precision, to_chars writes the fewest digits that read back as the same double, here
  // never with an exponent: 250.0 becomes "250" and 125.5 becomes "125.5".
  return {text.data(), std::to_chars(text.begin(), text.end(), amount, std::chars_format::fixed).ptr};
}

Json build_sale_receipt_line(const db::Row& row, const Json& receipt, refunds::RefundedByProduct& refunds) {
  const auto product_id = row.optional_text(0).value_or("");
  const auto& sold = pricing::line_of_product(receipt["items"], product_id);
  const auto& refunded = refunds[product_id];
  // The receipt goes first because it holds the total as priced: its line total, then the subtotal
  // of its unit snapshot. A subtotal that is null counts as found and is shown as null; only when
  // neither is there does the stored column step in.
  const auto priced_total = pricing::line_total_or_unit_subtotal(sold["lineTotal"], sold);
  auto line = Json::object({{"productId", product_id},
                            {"name", row.text(1)},
                            {"sku", row.optional_text(2).value_or("")},
                            {"barcode", row.optional_text(3)},
                            {"quantity", row.integer(4)},
                            {"unitPrice", row.real(5)},
                            {"discountAmount", row.real(6)},
                            {"lineTotal", priced_total.value_or(plain_decimal(row.real(7)))},
                            {"refundedQuantity", refunded.quantity},
                            {"refundAmount", refunded.amount}});
  // The query on sale_items doesn't read these, so a sale with a damaged receipt is listed without
  // their values.
  for (const auto* key : {"itemPolicySnapshot", "itemPolicyPricing", "unitSelections", "stockUnitSnapshot",
                          "retailPackagingSnapshot", "packagingSelections", "batchAllocations"}) {
    line.set(key, sold[key]);
  }
  return line;
}

Json::Array read_sale_receipt(db::Connection& db, std::string_view sale_id, std::string_view receipt_no,
                              const Json& receipt) {
  // One unreadable row drops all lines of the sale, so the page gets the full list or none, never
  // a part that looks complete.
  try {
    auto refunds = refunds::refunded_quantities_for_sale(db, sale_id, receipt_no);
    Json::Array lines;
    for (
        const auto& row : db.query(
            "SELECT product_id,product_name,sku_snapshot,barcode_snapshot,quantity,unit_price,discount_amount,"
            "line_total FROM sale_items WHERE sale_id=?1 ORDER BY rowid",
            sale_id)) {
      lines.push_back(build_sale_receipt_line(row, receipt, refunds));
    }
    return lines;
  } catch (const db::DatabaseError&) {
    return {};
  }
}

// Of 3 units sold, 2 refunded leave one and 3 leave none. One such line makes the sale refundable;
// a sale whose lines could not be read has none and is shown as not refundable.
bool has_units_left(const Json& line) {
  return line["quantity"].as_int() > line["refundedQuantity"].as_int();
}

Json build_local_sale_record(db::Connection& db, const db::Row& row) {
  const auto sale_id = row.text(0);
  const auto receipt_no = row.optional_text(1).value_or("POS-LOCAL");
  // A receipt that is missing or damaged becomes an empty value, on which the lookups for each
  // line find nothing and fall back.
  auto lines =
      read_sale_receipt(db, sale_id, receipt_no, Json::try_parse(row.any(18).text()).value_or(Json()));
  auto sale = Json::object({
      {"saleId", sale_id},
      {"receiptNo", receipt_no},
      {"registerId", row.optional_text(2)},
      {"sessionId", row.optional_text(3)},
      {"cashier", row.optional_text(4).value_or("Cashier")},
      {"counter", row.optional_text(5).value_or("Counter")},
      {"paymentMethod", row.text(6)},
      {"totals", to_json(pricing::SaleTotalsInput{row.real(7), row.real(8), row.real(9), row.real(10)})},
      {"cashReceived", row.optional_real(11).value_or(0)},
      {"change", row.optional_real(12).value_or(0)},
      {"customerName", row.optional_text(13).value_or("Walk-in")},
      {"customerPhone", row.optional_text(14)},
      {"syncState", display_sync_state(row.text(15))},
      {"completedAt", row.text(16)},
      {"status", row.text(17)},
      {"refundable", std::ranges::any_of(lines, has_units_left)},
  });
  // Moved only now, because the refundable flag above still reads the lines.
  sale.set("items", std::move(lines));
  return sale;
}

}  // namespace

Json list_local_sales(const AppState& state) {
  auto db = db::open_db(state.db_path);
  auto sales = Json::array();
  for (const auto& row : db.query(kNewestSales)) sales.push_back(build_local_sale_record(db, row));
  return sales;
}

}  // namespace pos::sales
