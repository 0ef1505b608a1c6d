#pragma once

#include "db/app_state.h"

namespace pos::management {

// The one command behind the management screens. It checks the user's permission and that the cloud agrees
// about this counter's store, then hands back the cloud's reply unchanged.
Json run_pharmacy_operation(const AppState& state, const std::string& operation,
                            const std::optional<std::string>& product_id, const Json& payload);

}  // namespace pos::management
