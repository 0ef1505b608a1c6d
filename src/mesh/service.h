#pragma once

#include "mesh/handle.h"
#include "net/json_server.h"

namespace pos::mesh {

// What this counter answers its peers: "/raft" takes a consensus message, "/submit" a request for the leader,
// "/contact" shows that it is there, and "/heard" asks the leader whether it hears a counter. The handle must
// outlive the server.
net::JsonService mesh_service(MeshHandle& handle);

}  // namespace pos::mesh
