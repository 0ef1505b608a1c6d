/*
 * Sends the sale to the cloud's quote service and returns its answer, or none when the counter
 * must go by its own quote.
 */
#include "pricing/cloud_quote.h"

#include "auth/tokens.h"

namespace pos::pricing {

std::optional<Json> quote_item_policies(const AppState& state, const CompleteSaleInput& sale) {
  const auto token = auth::load_live_access_token(state);
  auto body = to_json(sale);
  prune_items_for_cloud(body.mutable_member("items"));
  body.set("discountTotal", sale.totals.discount_total).set("taxAmount", sale.totals.tax_amount);
  try {
    return api::post_json(state, "/merchant/pos/sales/quote", token, body);
  } catch (const api::ApiError& error) {
    // Other failures reach the caller, so that a refusal by the service is not passed over in
    // favour of the local quote.
    if (error.is_network() || error.status() == 503) return std::nullopt;
    require(
        error.status() != 404,
        "ITEM_POLICY_SERVICE_UNAVAILABLE: The server item policy quote service needs an update before selling policy items online.");
    throw;
  }
}

}  // namespace pos::pricing
