#pragma once

#include <cstdint>

#include "mesh/handle.h"

namespace pos::mesh {

// The body of the thread that ties an engine to the cloud and to the counter's own sales: a pass every three
// seconds until the engine is stopped. It also retries an announcement of `port` that could not be made.
void run_mesh_cloud_cycle(MeshHandle& engine, std::uint16_t port);

}  // namespace pos::mesh
