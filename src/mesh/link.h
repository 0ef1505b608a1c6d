#pragma once

#include <optional>
#include <vector>

#include "coordinator/records.h"
#include "sales/coordinator_link.h"

namespace pos::mesh {

// The mesh as the road of every counter that is in no counter group. A lone counter is a mesh of one.
const sales::CoordinatorLink& coordinator_link();

// The stock that this counter may sell from, by the mesh or by its counter group; none when it is in neither.
std::optional<std::vector<coordinator::StockRow>> read_counter_stock(const AppState& app);

}  // namespace pos::mesh
