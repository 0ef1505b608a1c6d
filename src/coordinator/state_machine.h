#pragma once

#include <cstdint>
#include <set>

#include "coordinator/command.h"
#include "coordinator/state.h"

namespace pos::coordinator {

// Applies a committed log entry and stores its result under the proposal's id. The outcome depends on the
// state and the command alone, so every replica reaches the same. A command that is refused or makes no
// sense changes no stock and gets an error result; only a fault of the PC itself is thrown. `voters` are the
// log's voters as of the entry: while all of them have announced it, acknowledged sales are forgotten.
void apply_committed_command(CoordinatorState& state, std::uint64_t index, const Proposal& proposal,
                             const std::set<std::uint64_t>& voters = {});

// Whether the refresh would be accepted and leave the stock as it is, so that it need not enter the log.
bool refresh_changes_nothing(CoordinatorState& state, const Refresh& refresh);

}  // namespace pos::coordinator
