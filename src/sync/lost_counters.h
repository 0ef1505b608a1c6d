// The owner settles the open sales of a counter that is gone for good, so that the shop's stock refreshes
// resume. Each sale is set aside in the log, not deleted: its counter, if it ever comes back, still uploads
// it.
#pragma once

#include "base/json.h"
#include "db/app_state.h"

namespace pos::sync {

// The mesh's counters whose open sales hold up the refreshes, and for a lost one its sales. Owner only.
Json list_lost_counters(const AppState& state);

// Sets aside every open sale of the lost counter, each audited; returns how many. Owner only.
std::int64_t settle_lost_counter(const AppState& state, const std::string& node_id, const std::string& reason,
                                 bool confirmed);

}  // namespace pos::sync
