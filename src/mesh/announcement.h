#pragma once

#include <string_view>

#include "mesh/handle.h"

namespace pos::mesh {

// What a counter whose copy of the state the version before kept tells the leader, which then neither lets it
// vote nor promotes it.
inline constexpr std::string_view kWaitsForSnapshot = "WaitsForSnapshot";

// Tells the log that this counter's copy of the state forgets acknowledged sales. True once the log holds it.
// A leader of the version before refuses the command, which is then sent again later. A copy that the version
// before kept while the others forgot is not announced until it has taken the leader's snapshot: until then
// it tells the leader that it waits for it, whatever it announced before.
bool announce_forgetting(MeshHandle& engine);

// A copy that went back and follows a leader may lack entries that the leader counts it as holding, which the
// leader sends it only along with a next entry: a quiet shop may make none for long. This gives the log one,
// a read of no receipt, which changes nothing.
void ask_for_the_entries_it_lacks(MeshHandle& engine);

}  // namespace pos::mesh
