// The refund in progress is kept as one draft from before it is saved until the page has seen it saved, so
// that a restart neither loses it nor pays it twice.
#pragma once

#include <mutex>

#include "db/app_state.h"
#include "db/connection.h"

namespace pos::refunds {

// The runtime entry of the one refund that has been sent to the cloud and not acknowledged by the page.
inline constexpr std::string_view kPendingCreditRefund = "credit-refund-pending";

// Held while a refund is prepared, saved or acknowledged. A second caller is refused, and never waits.
[[nodiscard]] std::unique_lock<std::mutex> lock_refund_save();

// Keeps the refund as the draft and returns it with the request id under which it will be saved. The same
// refund gets the same draft again; another cannot replace one that may already have been paid.
Json prepare_refund(const AppState& state, Json payload);

// {payload, committed, locked}, or null without a draft.
Json read_refund_draft(const AppState& state);

// Forgets the draft of a refund that has been saved; does nothing for any other id.
void ack_refund(const AppState& state, const std::string& refund_id);

// Whether this very refund has been saved; refuses other details under its id.
bool has_matching_saved_refund(db::Connection& db, std::string_view refund_id, const Json& payload);

// Refuses a refund that differs from the draft, if there is one.
void check_refund_draft_unchanged(db::Connection& db, const Json& payload);

}  // namespace pos::refunds
