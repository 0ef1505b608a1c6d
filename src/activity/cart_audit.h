#pragma once

#include "db/app_state.h"

namespace pos::activity {

// Logs one edit of the cart on the counter and saves the cart as `next`, in one transaction, provided that
// the runtime record is still at `expected_revision`. Returns the record, at the next revision.
Json audit_cart(const AppState& state, Json next, const Json& basket, std::uint64_t expected_revision,
                const std::string& event_id, const std::optional<Json>& previous_basket);

}  // namespace pos::activity
