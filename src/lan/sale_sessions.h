// A member's sale that the cloud turned away because a copy of that counter, put back, had closed the sale's
// activity session goes on in a session of its own. The coordinator, which uploads the group's sales, must
// send it in that session as well: the member tells it so, until the coordinator has heard it or the member
// has booked the sale itself. A coordinator of the version before refuses the call, and sends the sale as
// it was confirmed.
#pragma once

#include <optional>
#include <string>

#include "coordinator/records.h"
#include "db/app_state.h"
#include "db/connection.h"

namespace pos::lan {

// On a member, inside the caller's transaction: the sale now lives in this session. Nothing elsewhere.
void note_moved_sale_session(db::Connection& db, std::string_view request_id, std::string_view session_id);

// On a member: tells the coordinator what it has not heard yet. Stops at the first failure, which it keeps
// for the next call.
void tell_coordinator_of_moved_sessions(const AppState& app);

// On the coordinator: the answer to a member's word that its sale lives in another session now.
Json record_moved_sale_session(db::Connection& db, const coordinator::Principal& principal, const Json& body);

// On the coordinator: the session that the member's sale lives in now, when the member said so.
std::optional<std::string> moved_sale_session(db::Connection& db, std::string_view request_id);

}  // namespace pos::lan
