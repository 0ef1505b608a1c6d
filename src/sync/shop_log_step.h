// The owner's one step for a shop whose every counter is on while none can lead: each copy of the shop's log
// went back, and none holds all of it.
#pragma once

#include "db/app_state.h"

namespace pos::sync {

// Lets the shop go on from the copies that its counters hold, on the counter whose copy reaches furthest:
// what no copy holds is lost from the shop's log. Only an owner may; the audit keeps it, and the books note
// since when sales may be missing.
void go_on_without_the_lost_sales(const AppState& state);

}  // namespace pos::sync
