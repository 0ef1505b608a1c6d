// A product may be sold by the tablet, the strip or the box, while its stock is counted in one base unit.
#pragma once

#include "base/json.h"

namespace pos::pricing {

// Checks the chosen units against a stock-unit or retail-packaging configuration, and returns the snapshot
// that a line with those units must carry. A snapshot is itself a configuration, and reprices to itself.
Json price_stock_units(const Json& configuration, std::int64_t base_quantity, const Json& selections);

}  // namespace pos::pricing
