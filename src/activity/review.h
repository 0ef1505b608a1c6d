// The owner's view of cashier activity. Anyone else is refused.
#pragma once

#include "db/app_state.h"

namespace pos::activity {

// One page of session summaries, newest first, with the state of delivery and the timeline of `session`.
Json activity_report(const AppState& state, const std::optional<std::string>& session,
                     std::optional<std::uint32_t> page);

// Records the owner's review of a session, which clears its alerts. Safe to repeat under one request id.
void activity_review(const AppState& state, const std::string& request_id, const std::string& session,
                     const std::string& reason);

}  // namespace pos::activity
