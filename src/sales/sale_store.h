#pragma once

#include <optional>
#include <string>

#include "db/app_state.h"
#include "db/connection.h"
#include "pricing/sale.h"

namespace pos::sales {

// Fails as storing the sale would, and stores nothing. A sale that is confirmed and then cannot be stored
// stays pending for good, so this is asked while nothing is claimed yet.
void check_sale_can_be_stored(db::Connection& db, const pricing::CompleteSaleInput& input,
                              const std::string& sale_id);

// Stores a sale that the coordinator has confirmed, with its lines, payment, refund basis, completion event
// and receipt envelope, all or nothing. Safe to repeat: a retry finds the lines and adds nothing.
void record_completed_sale(db::Connection& db, const pricing::SaleReply& reply);

// The answer to a sale that this counter has stored, as its record stands now. None if it holds no such sale.
std::optional<pricing::CompleteSaleResult> read_stored_sale_result(db::Connection& db,
                                                                   const std::string& sale_id);

}  // namespace pos::sales
