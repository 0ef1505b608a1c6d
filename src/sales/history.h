#pragma once

#include "db/app_state.h"

namespace pos::sales {

// The counter's 250 newest sales with their receipt lines and what has been refunded of each. A sale whose
// lines cannot be read is listed without them.
Json list_local_sales(const AppState& state);

}  // namespace pos::sales
