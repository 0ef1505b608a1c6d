// What happens to a cart between its edits. A cart without an `activitySessionId` has no activity, and
// nothing here records anything for it.
#pragma once

#include "db/app_state.h"
#include "db/connection.h"

namespace pos::activity {

// Logs `kind` with the cart's last saved basket, inside the caller's transaction.
void record_cart_event(db::Connection& db, const Json& cart, std::string_view kind,
                       std::optional<std::string_view> reason = std::nullopt);

// Logs that the signed-in cashier continues ("RESUME", "RECOVER") or drops ("ABANDON") the cart at this
// register. A cart of another cashier or register is handed over: it gets a new `activitySessionId`, which
// the caller must store.
void record_held_sale_activity(db::Connection& db, Json& cart, const std::string& register_id,
                               std::string_view action);

// Log that the cashier came back to, or left, their own unsold cart on the counter.
void activity_recover(const AppState& state);
void activity_departure(const AppState& state);

}  // namespace pos::activity
