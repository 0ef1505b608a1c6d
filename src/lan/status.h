#pragma once

#include <optional>
#include <vector>

#include "db/app_state.h"
#include "lan/records.h"

namespace pos::lan {

// From this PC's own database. On the coordinator it also brings a stopped service back.
LanStatus lan_status(const AppState& app);

// The coordinator's available stock; none on a PC that is in no group.
std::optional<std::vector<coordinator::StockRow>> read_group_stock(const AppState& app);

}  // namespace pos::lan
