#pragma once

#include "coordinator/command.h"
#include "coordinator/state.h"

namespace pos::coordinator {

// Records a sale that a counter made offline, and returns its reply. The customer has the goods, so the
// sale only has to be a genuine one by the stock that its counter saw. When the shop's stock no longer
// covers it, it is kept all the same and marked for review.
Json apply_deferred_sale(CoordinatorState& state, const Sale& sale);

}  // namespace pos::coordinator
