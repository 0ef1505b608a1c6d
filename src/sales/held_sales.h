// Carts that are parked while the next customer is served.
#pragma once

#include "db/app_state.h"

namespace pos::sales {

// Applies "HOLD", "RESUME", "DELETE" or "CLEAR" to the held carts, the runtime record and the activity log in
// one transaction, and returns the record at its next revision. Repeating the last transition changes
// nothing.
Json apply_held_sale_action(const AppState& state, const std::string& action, const std::string& id,
                            const Json& payload, std::uint64_t expected_revision);

// Stores a held cart without touching the runtime record or the log, and returns its new id.
std::string hold_sale(const AppState& state, const std::string& note, const Json& payload);

// The 25 newest held carts, as {id, note, payload, createdAt}.
Json list_held_sales(const AppState& state);

}  // namespace pos::sales
