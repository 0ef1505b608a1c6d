#pragma once

#include "mesh/handle.h"

namespace pos::mesh {

// Tells the log that this counter's copy of the state forgets acknowledged sales. True once the log holds it.
// A leader of the version before refuses the command, which is then sent again later.
bool announce_forgetting(MeshHandle& engine);

}  // namespace pos::mesh
