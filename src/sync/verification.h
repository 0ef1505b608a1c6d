// Whether what the cloud booked is what the counter sold.
#pragma once

#include "base/json.h"

namespace pos::sync {

// Every line has the same batches and selling units in both. Where the counter named no batches, the cloud
// was free to choose them.
bool receipt_matches_server_sale(const Json& sale, const Json& reply);

// The same for a queued sale, for which the cloud may not choose any.
bool commit_matches_server_sale(const Json& sale, const Json& reply);

// The same to the paisa, whether the cloud wrote a number or a text.
bool refund_amounts_agree(double local_amount, const Json& cloud_amount);

// The text under `key` or, only when there is no such member, under "id".
std::optional<std::string> confirmed_id(const Json& reply, std::string_view key);

}  // namespace pos::sync
