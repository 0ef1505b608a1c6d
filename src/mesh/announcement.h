#pragma once

#include "mesh/handle.h"

namespace pos::mesh {

// Tells the log that this counter's copy of the state forgets acknowledged sales. True once the log holds it.
// A leader of the version before refuses the command, which is then sent again later. A copy that the version
// before kept while the others forgot is not announced until it has taken the leader's snapshot.
bool announce_forgetting(MeshHandle& engine);

}  // namespace pos::mesh
