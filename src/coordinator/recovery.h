// The whole replicated state as gzip-compressed JSON: the data of the consensus log's snapshots.
#pragma once

#include <string>
#include <string_view>

#include "coordinator/state.h"

namespace pos::coordinator {

std::string export_recovery_snapshot(CoordinatorState& state);

// A state that answers as the exported one did. No bytes give an empty state.
CoordinatorState import_recovery_snapshot(const Scope& scope, std::string_view bytes);

}  // namespace pos::coordinator
