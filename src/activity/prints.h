#pragma once

#include "db/app_state.h"

namespace pos::activity {

// Numbers and logs one printout of a stored sale's receipt, and returns {printNumber, receiptStatus,
// watermark, requestOnly}. A repeated request id is answered as before and counts nothing.
Json activity_print(const AppState& state, const std::string& sale_id, const std::string& request_id);

}  // namespace pos::activity
