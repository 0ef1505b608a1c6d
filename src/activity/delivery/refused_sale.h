// A sale of this counter's that the cloud turned away because it had closed the activity session of the
// sale's cart: a copy of this counter that went on from a backup sold another cart in that session. The sale
// is real, and goes to the cloud again in a session of its own.
#pragma once

#include "api/api_error.h"
#include "db/connection.h"

namespace pos::activity {

// Whether the cloud turned the sale away for that reason.
bool refused_for_closed_activity(const api::ApiError& refusal, const Json& sale);

// Inside the caller's transaction: starts a session whose first event recovers the sold cart as an unsigned
// one (RECOVER, with the cart's last basket, in the name of the sale's cashier), and leaves the cloud's
// refusal on the sale's own completion event. Returns the new session, which the caller sends the sale in;
// none when the sale's activity is unknown here, or was recovered so already.
std::optional<std::string> recover_refused_sale(db::Connection& db, const std::string& sale_id,
                                                const Json& sale, const Json& refusal);

}  // namespace pos::activity
