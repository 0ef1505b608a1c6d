#pragma once

#include <optional>
#include <string>

#include "db/app_state.h"

namespace pos::mesh {

// The stock rows that this counter may sell from, by the mesh or by its counter group; null when it is in
// neither. A caller that polls passes the revision it knows (or "") and gets {"revision", "rows"}, where
// "rows" is null if nothing has changed since.
Json read_counter_stock(const AppState& app, const std::optional<std::string>& since);

}  // namespace pos::mesh
