#pragma once

#include "sales/coordinator_link.h"

namespace pos::mesh {

// The mesh as the road of every counter that is in no counter group. A lone counter is a mesh of one.
const sales::CoordinatorLink& coordinator_link();

}  // namespace pos::mesh
