/*
 * Splits a stored sale's grand total over its lines and writes the result as sale_refund_basis
 * rows. A line with item-policy pricing states what was paid for it and is written at once; the
 * other lines are collected and share what remains. The receipt, not the sale_items table, decides
 * which way a line goes.
 */
#include "refunds/basis.h"

#include "pricing/money.h"
#include "pricing/original_paid.h"
#include "pricing/sale.h"

namespace pos::refunds {
namespace {

// The amounts are limited before the casts, since they are stored as 64-bit integers.
void insert_basis(db::Connection& db, std::string_view line_id, Int128 paid, Int128 basis,
                  std::string_view allocation) {
  require(paid <= INT64_MAX, "Paid amount too large");
  require(basis <= INT64_MAX, "Basis amount too large");
  db.run(
      "INSERT INTO sale_refund_basis(sale_item_id,version,paid_minor,basis_minor,allocation) VALUES(?1,1,?2,?3,?4)",
      line_id, static_cast<std::int64_t>(paid), static_cast<std::int64_t>(basis), allocation);
}

// A policy line carries its own paid amount, which is returned.
std::int64_t record_policy_line(db::Connection& db, std::string_view line_id, const Json& policy) {
  const auto cents = [&](std::string_view key) { return pricing::parse_money_cents(policy[key]); };
  const auto basis = cents("gross") - cents("itemDiscount");
  // A gross of 1000, item discount of 100, invoice discount of 50 and tax of 30 give a basis of
  // 900 and a paid amount of 880.
  const auto paid = basis - cents("invoiceDiscount") + cents("tax");
  require(basis >= 0 && paid >= 0, "Original policy allocation needs reconciliation.");
  insert_basis(db, line_id, paid, basis, "ORIGINAL_POLICY");
  return paid;
}

}  // namespace

void record_refund_basis(db::Connection& db, const std::string& sale_id) {
  const auto receipt = read_receipt(db, sale_id);
  Int128 left_to_share =
      pricing::amount_to_minor_units(db.value<double>("SELECT grand_total FROM sales WHERE id=?1", sale_id));

  std::vector<std::string> plain_ids;
  std::vector<pricing::OriginalPaidLine> plain_lines;
  for (const auto& row :
       db.query("SELECT id,product_id,line_total FROM sale_items WHERE sale_id=?1 ORDER BY rowid", sale_id)) {
    const auto line_id = row.text(0);
    const auto product_id = row.text(1);
    const auto& policy = policy_pricing_of(pricing::line_of_product(receipt["items"], product_id));
    if (policy.is_null()) {
      plain_ids.push_back(line_id);
      // The line id keeps the keys distinct when two lines hold the same product.
      plain_lines.push_back({product_id + "/" + line_id, pricing::amount_to_minor_units(row.real(2))});
    } else {
      // With a grand total of 1500, a policy line that paid 880 leaves 620 for the plain lines.
      left_to_share -= record_policy_line(db, line_id, policy);
    }
  }

  // Has to follow the loop, because the remainder is not known until each policy line has been
  // subtracted.
  const auto shares = pricing::allocate_original_paid(plain_lines, left_to_share);
  // plain_ids and plain_lines are filled together, so one index means the same line in both and in
  // the shares.
  for (std::size_t i = 0; i < shares.size(); ++i) {
    insert_basis(db, plain_ids[i], shares[i], plain_lines[i].amount_minor,
                 "PROPORTIONAL_AFTER_ITEM_DISCOUNT");
  }
}

Json read_receipt(db::Connection& db, std::string_view sale_id) {
  return db.value<Json>("SELECT receipt_json FROM sales WHERE id=?1", sale_id);
}

const Json& policy_pricing_of(const Json& line) {
  const auto& own = line["itemPolicyPricing"];
  // Pricing on the line itself wins over the snapshot's. The result may refer into the line, so it
  // must not be used after the line is gone.
  return own.is_null() ? line["stockUnitSnapshot"]["itemPolicyPricing"] : own;
}

}  // namespace pos::refunds
