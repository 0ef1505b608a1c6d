// Fiscal invoicing is done by the cloud. The counter only checks the buyer and shows how far the cloud has
// come. BRIMVALE_POS_FISCAL_ENVIRONMENT switches it on, as "SANDBOX" or "PRODUCTION".
#pragma once

#include "db/app_state.h"

namespace pos::sales {

// The script that defines the page's read-only `__BRIMVALE_FISCAL_SETTINGS__`.
std::string fiscal_settings_init_script();

// A buyer is an object of short texts: name, phone, cnic and ntn, each optional.
void validate_fiscal_buyer(const std::optional<Json>& buyer);

// Copies the buyer, if there is one, into a sale event.
void attach_fiscal_buyer(Json& payload, const Json* buyer);

// The cloud's answers for a sale and each of its refunds. One that cannot be had is marked as pending or
// unavailable; only a wrong environment is an error.
Json fiscal_status(const AppState& state, const std::string& local_sale_id);

}  // namespace pos::sales
