/*
 * Talks to the merchant order endpoints with an access token taken from the in-memory cache or,
 * failing that, from the session. A pull builds its path from the device's store and the filters,
 * then stores the page it receives. The two kinds of change share send_order_change and leave the
 * caching of the reply to their callers.
 */
#include "orders/cloud.h"

#include "auth/tokens.h"
#include "base/text.h"
#include "base/uuid.h"
#include "orders/cache.h"

namespace pos::orders {
namespace {

// A token read from the session row stays in the cache, where a replayed item change looks for it.
std::string read_order_access_token(const AppState& state, db::Connection& db) {
  if (auto cached = state.access_token_cache.get()) return *cached;
  const std::lock_guard lock(auth::session_token_lock());
  // The result goes through the cache and is read back below, so a missing token fails here and
  // not in a request.
  state.access_token_cache.set(auth::live_access_token(state, db));
  return required(state.access_token_cache.get(),
                  "No live token available. Sign in online before checking orders.");
}

std::string list_path(std::string_view store_id, const PullOrdersInput& filters) {
  auto path = "/merchant/orders?page=1&pageSize=100&storeId=" + api::percent_encode_bytes(store_id);
  const auto status = filters.status.value_or("");
  const auto search = filters.search.value_or("");
  // A blank status or exactly ALL adds no filter. With READY and a blank search the path ends in
  // &status=READY.
  if (!is_blank(status) && status != "ALL") path += "&status=" + api::percent_encode_bytes(status);
  if (!is_blank(search)) path += "&search=" + api::percent_encode_bytes(search);
  return path;
}

Json send_order_change(const AppState& state, const std::string& path, const Json& body) {
  auto db = db::open_db(state.db_path);
  auto token = read_order_access_token(state, db);
  // The lambda captures token by reference, so each time it runs it sends the value that the
  // variable then holds.
  return auth::with_token_refresh(state, token, auth::kOn401InSync,
                                  [&] { return api::patch_json(state, path, token, body); });
}

}  // namespace

Json::Array pull_online_orders(const AppState& state, const std::optional<PullOrdersInput>& input) {
  auto db = db::open_db(state.db_path);
  auto token = read_order_access_token(state, db);
  // A counter without a store fails here, before any request goes out.
  const auto path = list_path(read_device_store_id(db), input.value_or(PullOrdersInput{}));
  const auto reply = auth::get_json_with_token_refresh(state, path, token, auth::kOn401InSync);
  // The list arrives either as a bare array or under data in an object.
  const auto& orders = reply.is_array() ? reply.items() : reply["data"].items();
  // The cache may keep a later stage than the list returned below shows, since storing compares
  // each order with its stored status.
  store_online_orders(state, orders);
  return orders;
}

std::string resolve_order_backend_id(const AppState& state, const std::string& order) {
  // A UUID is taken as the cloud's id without a lookup, so such an order need not be cached; an
  // order number must be.
  if (is_uuid(order)) return order;
  auto db = db::open_db(state.db_path);
  return required(
      db.find_non_null<std::string>("SELECT id FROM online_orders WHERE id=?1 OR order_number=?1", order),
      "Order backend id not found for " + order);
}

std::string order_path(std::string_view backend_id) {
  return "/merchant/orders/" + api::percent_encode_bytes(backend_id);
}

Json send_status_change(const AppState& state, std::string_view backend_id, const Json& body) {
  return send_order_change(state, order_path(backend_id) + "/status", body);
}

Json send_item_change(const AppState& state, std::string_view backend_id, std::string_view item_id,
                      std::int64_t fulfilled_quantity, std::string_view reason) {
  return send_order_change(state, order_path(backend_id) + "/items/" + api::percent_encode_bytes(item_id),
                           Json::object({{"fulfilledQuantity", fulfilled_quantity}, {"reason", reason}}));
}

}  // namespace pos::orders
