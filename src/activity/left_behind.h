// A counter put back from a backup, or whose database lost its -wal, holds carts whose activity sessions may
// have gone on elsewhere: the copy of the counter that went on may have sold them, and the cloud closed them.
// Such a cart never carries on its session: its next activity starts one of its own, as a hand-over does.
#pragma once

#include "db/connection.h"

namespace pos::activity {

// Every cart that the counter holds now, the current one and those held, leaves its session behind.
void leave_carts_behind(db::Connection& db);
// The same for one session, which the cloud says it closed.
void leave_session_behind(db::Connection& db, std::string_view session_id);

bool is_left_behind(db::Connection& db, const std::optional<std::string>& session_id);

}  // namespace pos::activity
