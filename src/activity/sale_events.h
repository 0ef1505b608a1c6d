// The events that are stored together with a sale or a refund, inside its transaction.
#pragma once

#include "db/connection.h"
#include "pricing/sale.h"

namespace pos::activity {

// Refuses a cart that another cashier built, or that was built at another register.
void check_cart_owner(db::Connection& db, const pricing::CompleteSaleInput& input);

// Ends the cart's session with a COMPLETE event, whose id is the sale's, in the name of the cart's cashier.
// Safe to repeat.
void record_sale_completion_activity(db::Connection& db, const pricing::CompleteSaleInput& input,
                                     const std::string& sale_id);

// The register that a refund names, else that of its sale.
std::string refund_register(db::Connection& db, const std::string& sale_id, const Json& refund);

// Logs a refund in a session of its own, which the refund's id names.
void write_refund_activity(db::Connection& db, const std::string& refund_id, const std::string& sale_id,
                           const Json& refund, const Json& actor);

}  // namespace pos::activity
