#pragma once

#include "management/call.h"
#include "management/pending.h"

namespace pos::management {

// Sends a return, a receiving, an adjustment or a reconciliation so that it takes effect at most once:
// repeating the call repeats the recorded request, or gives the recorded reply.
Json submit_stock_change(const Call& call, const PendingSlot& slot, std::string_view token);

}  // namespace pos::management
