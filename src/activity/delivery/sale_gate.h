// The cloud must hold the activity that led to a sale before it receives the sale. Every road by which a
// sale is uploaded passes here; a sale without an `activitySessionId` is not held back.
#pragma once

#include "api/api_error.h"
#include "db/app_state.h"

namespace pos::activity {

// Returns only when the sale may be sent now; delivers its activity first if need be.
void ensure_sale_activity_delivered(const AppState& state, const Json& sale);

// After the upload: has the cloud confirm that the sale completed its cart, and acknowledges that event.
void acknowledge_sale_activity(const AppState& state, const Json& sale, std::string_view cloud_sale_id);

// The cloud turned a sale away only because the cashier activity behind it has not reached it yet. Normal for
// a sale that another counter made: its activity lies there, and that counter delivers it in its own time.
bool awaits_sale_activity(const api::ApiError& refusal, const Json& sale);

// The access token of the cashier who recorded a refund; none when the refund has no event.
std::optional<std::string> load_refund_activity_authorization(const AppState& state,
                                                              std::string_view refund_id);

}  // namespace pos::activity
