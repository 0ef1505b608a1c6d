/*
 * Turns a queued change back into a request and stores the order from the reply. A status change
 * is sent directly, while an item change first fetches the order to find the item's present id. A
 * failure in any step before the store reaches the caller with the cached order unchanged.
 */
#include "orders/replay.h"

#include "api/request.h"
#include "orders/cache.h"
#include "orders/changes.h"
#include "orders/cloud.h"

namespace pos::orders {
namespace {

// What the operator saw at the time is long out of date, so no expectation is sent.
Json replay_status(const AppState& state, const std::string& order_id, const Json& payload) {
  const auto status = required(filled_text(payload["status"]), "Order status is required");
  return send_status_change(
      state, resolve_order_backend_id(state, order_id),
      Json::object({{"status", status}, {"merchantNotes", filled_text(payload["merchantNotes"])}}));
}

Json replay_item(const AppState& state, const std::string& order_id, const Json& payload) {
  const auto key = required(filled_text(payload["orderItemId"]), "Order item id is required");
  const auto backend_id = resolve_order_backend_id(state, order_id);
  // The fetch below uses this token as it is, with no renewal around it; send_item_change then
  // obtains its own.
  const auto token =
      required(state.access_token_cache.get(), "Sign in online before retrying order changes.");
  const auto item_id = find_order_item(api::get_json(state, order_path(backend_id), token), key);
  return send_item_change(state, backend_id, item_id, payload["fulfilledQuantity"].as_int().value_or(0),
                          filled_text(payload["reason"]).value_or("Updated in Desktop POS"));
}

}  // namespace

void replay_online_order_event(const AppState& state, const std::string& order_id,
                               const std::string& event_type, const Json& payload) {
  // Needed before the choice below, which would treat every type other than kStatusEvent as an
  // item change.
  require(event_type == kStatusEvent || event_type == kItemEvent,
          "Unsupported online order event: " + event_type);
  const auto replay = event_type == kStatusEvent ? replay_status : replay_item;
  // The later stage still wins here: if READY (5) is cached and the reply says CUSTOMER_REVIEW
  // (1), READY stays.
  store_online_orders(state, {replay(state, order_id, payload)});
}

std::string find_order_item(const Json& order, const std::string& key) {
  require(order["items"].is_array(), "Order items unavailable. Refresh the order before retrying.");
  std::vector<std::string> ids_of_product;
  for (const auto& item : order["items"].items()) {
    // An exact id ends the search at once, whatever product matches were collected before it.
    if (item["id"] == key) return key;
    if (item["productId"] == key) ids_of_product.push_back(item["id"].text());
  }
  // Two items of one product are ambiguous and none is no match, so both cases fail instead of
  // changing a guessed item.
  require(ids_of_product.size() == 1,
          "Saved order change cannot be matched to one item. Review the order before retrying.");
  require(!ids_of_product[0].empty(), "Order item ID is missing");
  return ids_of_product[0];
}

}  // namespace pos::orders
