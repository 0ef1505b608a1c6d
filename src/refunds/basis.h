#pragma once

#include "db/connection.h"

namespace pos::refunds {

// Fixes how much of a stored sale's grand total was paid for each of its lines, which is all that refunds
// may give back. Runs once, inside the transaction that stores the lines.
void record_refund_basis(db::Connection& db, const std::string& sale_id);

// The sale as it was confirmed.
Json read_receipt(db::Connection& db, std::string_view sale_id);

// A receipt line's item-policy pricing, on the line or in its stock-unit snapshot; null without one.
const Json& policy_pricing_of(const Json& line);

}  // namespace pos::refunds
