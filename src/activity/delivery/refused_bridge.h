// A hand-over of a cart that the cloud will never confirm: its original session ended there since, sold or
// handed over, as it does when this counter was put back from a backup taken while the cart was held.
#pragma once

#include "db/connection.h"

namespace pos::activity {

// The cart lives on in the new session, which the cloud then receives as a recovery of an unsigned cart: its
// first event goes out with the ordinary events, in front of the rest of them. The original session's
// hand-over event keeps the cloud's refusal, which is all that the cloud will ever say of it.
void recover_refused_bridge(db::Connection& db, std::string_view request_id, const Json& refusal);

}  // namespace pos::activity
