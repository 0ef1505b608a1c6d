// The steps of a delivery pass. Each sends what is ready as the cashier who saved it, checks that the reply
// describes just that, and only then acknowledges it. What fails or must wait stays as it is for the next
// pass.
#pragma once

#include "db/app_state.h"
#include "db/connection.h"

namespace pos::activity {

// These go on past an item that fails, and then fail with the first failure.

// Gives an open session that lacks its opening request one, from saved evidence or the cloud's live session.
void recover_register_open_requests(const AppState& state, db::Connection& db);
void replay_register_openings(const AppState& state, db::Connection& db);
// A closing waits until its session's sales and its register's other activity have arrived.
void replay_register_closings(const AppState& state, db::Connection& db);
// At most 100 ordinary events, in stored order.
void upload_activity_events(const AppState& state, db::Connection& db);

// These stop at the first item that fails.

void replay_cart_bridges(const AppState& state, db::Connection& db);
void replay_refund_receipts(const AppState& state, db::Connection& db);
void replay_owner_reviews(const AppState& state, db::Connection& db);

}  // namespace pos::activity
