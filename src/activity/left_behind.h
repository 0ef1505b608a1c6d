// A counter put back from a backup, or whose database lost its -wal, holds carts whose activity sessions may
// have gone on elsewhere: the copy of the counter that went on may have sold them, and the cloud closed them.
// Such a cart never carries on its session: its next activity starts one of its own, as a hand-over does. Nor
// is the cart on the counter sold under its attempt's id, which that copy may have sold another cart under.
#pragma once

#include "db/connection.h"

namespace pos::activity {

// Notes the carts that the database holds as the program starts, the current one and those held: those that a
// copy put back brought, which the put-back is found only later.
void note_carts_at_start(db::Connection& db);
// Whether the session or attempt id is of a cart noted at the start.
bool was_noted_at_start(std::string_view id);
// Each cart noted at the start leaves its session behind, and the current one its attempt's id.
void leave_carts_behind(db::Connection& db);
// The same for one session, of which the cloud holds what this counter never wrote: it closed it, or holds
// more of it.
void leave_session_behind(db::Connection& db, std::string_view session_id);

// How often in this run the cloud has shown so that this counter's files went back, which nothing on a whole
// PC put back says.
std::uint64_t cloud_findings_of_going_back();

// Whether the session or attempt id was left behind.
bool is_left_behind(db::Connection& db, const std::optional<std::string>& id);

// A cart held at the start is sold under its number before the cloud could say whether that number is still
// this counter's.
void note_sold_before_heard(db::Connection& db, std::string_view attempt_id);
// Whether the sale is such a one, and the cloud has since shown that its cart's session went on elsewhere:
// the cloud's booking under its number, if any, is of the other copy's sale, never of this one, which has not
// gone out before the cloud had heard its activity.
bool is_sold_over_a_copys_sale(db::Connection& db, std::string_view sale_id,
                               const std::optional<std::string>& session_id);

}  // namespace pos::activity
