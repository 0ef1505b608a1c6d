#pragma once

#include "mesh/handle.h"
#include "mesh/replica/replica.h"

namespace pos::mesh {

// The body of the engine thread: ticks the node, takes requests one at a time, and stores, sends and answers
// what they lead to. Returns when the engine is stopped; after a failure it stops the engine itself, and the
// next one starts afresh from the replica's file.
void run_mesh_engine(MeshHandle& handle, Replica& replica);

}  // namespace pos::mesh
