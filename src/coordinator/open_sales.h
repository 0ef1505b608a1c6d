// The sales of the replicated outbox that the cloud is still expected to book. While there is one, the
// cloud's stock cannot be trusted.
#pragma once

#include <string>
#include <vector>

#include "coordinator/state.h"

namespace pos::coordinator {

// The message of the Conflict by which a counter says that it will not upload its sale. The sale stays in the
// outbox and can still be acknowledged, but is no longer open.
inline constexpr std::string_view kSetAside = "Set aside by its counter";

bool has_open_sales(CoordinatorState& state);

// The request ids of those that only this device can upload.
std::vector<std::string> list_open_sales_of(CoordinatorState& state, std::string_view device_id);

}  // namespace pos::coordinator
