// Opening and closing a register each leave a request for the cloud and an event that is acknowledged with
// it. All of this runs inside the caller's transaction, and is safe to repeat with the same cash.
#pragma once

#include "activity/event_log.h"

namespace pos::activity {

// Also fixes the session's origin.
void record_register_opening(db::Connection& db, const std::string& session_id,
                             const std::string& register_id, double opening_cash);

// Also logs one cash variance when the counted cash is not the expected.
void record_register_closing(db::Connection& db, const std::string& session_id,
                             const std::string& register_id, double counted_cash, double expected_cash);

// Queues only the opening's request; false when it was queued before.
bool save_open_request(db::Connection& db, const std::string& session_id, const SessionOwner& opener,
                       double opening_cash);

}  // namespace pos::activity
