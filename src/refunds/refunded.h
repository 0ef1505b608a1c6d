// What the stored refunds have given back so far.
#pragma once

#include "db/connection.h"

namespace pos::refunds {

// Base units by product id.
using Quantities = std::map<std::string, std::int64_t, std::less<>>;

struct Refunded {
  std::int64_t quantity = 0;
  // In rupees; none when one of the refunds did not record this product's amount.
  std::optional<double> amount = 0.0;
};
using RefundedByProduct = std::map<std::string, Refunded, std::less<>>;

// The units that a refund's items return. Items without a product or a positive quantity are left out.
Quantities refund_quantities_by_product(const Json& refund);

// Over all refunds that name the sale by its id or by its receipt number; unreadable ones are skipped.
RefundedByProduct refunded_quantities_for_sale(db::Connection& db, std::string_view sale_id,
                                               std::string_view receipt_no);

// Refuses to return more of a product than the sale sold, net of earlier refunds.
void check_refund_quantities(db::Connection& db, const std::string& sale_id, const Quantities& requested);

// The cash that refunds took out of the drawer in a register session, or in all when the id is empty. A
// refund counts in the session of its sale; a credit settlement in the one that paid it.
double cash_refund_total(db::Connection& db, std::string_view session_id);

}  // namespace pos::refunds
