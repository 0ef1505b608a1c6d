#pragma once

#include "sales/coordinator_link.h"

namespace pos::lan {

// The road of a PC that is bound to a counter group. A sale is stored only once the coordinator has confirmed
// it. When that may have happened unheard, the failure begins "[SALE_PENDING] " and the sale stays the
// counter's pending attempt until the coordinator has answered it.
const sales::CoordinatorLink& coordinator_link();

}  // namespace pos::lan
