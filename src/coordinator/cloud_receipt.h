// Reading the cloud's answer to an uploaded sale.
#pragma once

#include <optional>
#include <string>

#include "base/json.h"

namespace pos::coordinator {

std::optional<std::string> cloud_sale_id(const Json& receipt);

// Whether the cloud booked each line that names batches on those very batches, in whatever order.
bool allocations_match(const Json& sold_items, const Json& booked_items);

}  // namespace pos::coordinator
