#pragma once

#include "mesh/handle.h"

namespace pos::mesh {

// The leader's pass: uploads the waiting sales that no counter's receipt envelope will, records what the
// cloud said of each, and refreshes the stock once nothing waits. The first failure ends it.
void upload_mesh_outbox(MeshHandle& engine);

}  // namespace pos::mesh
