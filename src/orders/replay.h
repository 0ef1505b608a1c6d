#pragma once

#include <string>

#include "db/app_state.h"

namespace pos::orders {

// Sends a queued change again, and caches the order that the cloud answers with.
void replay_online_order_event(const AppState& state, const std::string& order_id,
                               const std::string& event_type, const Json& payload);

// The id of the item that has this id or, failing that, of the only item of this product.
std::string find_order_item(const Json& order, const std::string& key);

}  // namespace pos::orders
