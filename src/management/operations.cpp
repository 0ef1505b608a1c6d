/*
 * Runs one named management operation after checking the user's permission. Operations are split
 * between two runners: one works for the device's store, the other for the pharmacy's store where
 * one is configured. Before nearly all cloud requests, a runner compares the store that the cloud
 * names with the local one, which may also renew the token used afterwards. Stock changes go
 * through a recorded submission, while "pending_" and "ack_" operations are answered from the
 * local record alone.
 */
#include "management/operations.h"

#include <fmt/core.h>

#include "auth/tokens.h"
#include "base/text.h"
#include "catalog/store.h"
#include "management/permissions.h"
#include "management/relay.h"
#include "management/stock_submission.h"
#include "orders/cache.h"

namespace pos::management {
namespace {

std::string query_text(const Json& value) {
  // Encoding keeps characters such as "&" and "=" inside the value, where they would otherwise
  // start a new query parameter.
  return api::percent_encode_bytes(value.text());
}

std::uint64_t page_number(const Json& payload) {
  // A page that is missing or is no unsigned number becomes 1, and so does 0.
  return std::max<std::uint64_t>(payload["page"].as_uint().value_or(1), 1);
}

std::string inventory_list_path(const Json& payload) {
  const auto& stock_status = payload["stockStatus"].text();
  // The status goes into the path unencoded, which is possible because only these four values get
  // past this check. The empty one means no filter.
  require(is_one_of(stock_status, {"", "IN_STOCK", "LOW_STOCK", "OUT_OF_STOCK"}), "Invalid stock filter");
  // A missing size becomes 20, 0 becomes 1 and 200 becomes 50.
  const auto page_size = std::clamp<std::uint64_t>(payload["pageSize"].as_uint().value_or(20), 1, 50);
  return fmt::format("/merchant/inventory?pageSize={}&page={}&search={}&categoryId={}&stockStatus={}",
                     page_size, page_number(payload), query_text(payload["search"]),
                     query_text(payload["categoryId"]), stock_status);
}

// Asks the cloud which store it would act on; renews the token if that has expired.
bool cloud_names_store(const AppState& state, const std::string& bootstrap_path, std::string& token,
                       std::string_view store_id) {
  // The token is the caller's own variable, so a renewed one is what the caller's next request
  // carries.
  return auth::get_json_with_token_refresh(state, bootstrap_path, token, auth::kOn401)["store"]["id"] ==
         store_id;
}

Json send_store_request(const Call& call, std::string_view token) {
  const auto get = [&](const std::string& path) { return api::get_json(call.state, path, token); };
  if (call.operation == "purchases_list") return get("/merchant/purchases");
  if (call.operation == "inventory_list") return get(inventory_list_path(call.payload));
  if (call.operation == "inventory_history")
    return get("/merchant/inventory/" + product_segment(call.product_id) + "/movements");
  if (call.operation == "management_search")
    return get("/merchant/purchases/products?search=" + query_text(call.payload["search"]));
  if (call.operation == "vendor_create")
    return api::post_json(call.state, "/merchant/vendors", token, call.payload);
  // Only vendor_update is left here: run_pharmacy_operation admits a fixed list of names to this
  // runner, and the "_request" ones have branched off to relay.
  require(is_uuid(required(call.product_id, "Select a vendor")), "Invalid vendor ID");
  return api::patch_json(call.state, "/merchant/vendors/" + api::percent_encode_bytes(*call.product_id),
                         token, call.payload);
}

Json relay(const Call& call, std::string_view token) {
  const auto mode = call.operation == "catalog_request" ? RelayMode::kCatalog : RelayMode::kManagement;
  auto reply = proxy_management_request(call.state, token, call.payload, mode);
  // The only order POST on the allow-list is the transfer. Its reply is passed to the order cache,
  // so that the local copy follows the change.
  if (is_order_request(call.operation, call.payload) && call.payload["method"] == "POST") {
    orders::store_online_orders(call.state, {reply});
  }
  return reply;
}

Json run_device_store_operation(const Call& call) {
  // Not const, because the store check below may replace it.
  auto token = required(call.state.access_token_cache.get(), "Sign in online to manage your store");
  const auto store_id = required(catalog::find_device_store_id(call.db), "Store scope is not ready");
  // Must come before any request that changes data, since the token, not the path, may decide
  // which store the cloud acts on.
  require(cloud_names_store(call.state, auth::bootstrap_path(store_id), token, store_id),
          "Management store differs from this counter. Use the merchant portal.");
  // Relayed requests stay outside the try below, so their errors reach the page without the added
  // advice.
  if (call.operation.ends_with("_request")) return relay(call, token);
  try {
    return send_store_request(call, token);
  } catch (const api::ApiError& error) {
    // This becomes a plain Error, so code further up sees the text but no longer the HTTP status.
    throw Error(fmt::format("Online management request failed. Verify saved records before retrying: {}",
                            error.text()));
  }
}

// A create whose reply was lost may have happened, and has no key by which to repeat it safely.
Json create(const Call& call, std::string_view token) {
  const bool is_product = call.operation == "catalog_create";
  try {
    return api::post_json(call.state, is_product ? "/merchant/products" : "/merchant/categories", token,
                          call.payload);
  } catch (const api::ApiError& error) {
    // For a category, an HTTP error is a definite answer and goes up unchanged; only a failure
    // without one is uncertain. For a product, each ApiError gets the warning, whose wording
    // leaves open whether the connection was at fault.
    if (!is_product && error.is_http()) throw;
    const std::string warning =
        is_product
            ? "Product confirmation is uncertain if the connection was interrupted. Check inventory before retrying: "
            : "Category confirmation is uncertain. Check categories before retrying: ";
    throw Error(warning + error.what());
  }
}

Json send_catalog_request(const Call& call, std::string_view token) {
  const auto get = [&](const std::string& path) { return api::get_json(call.state, path, token); };
  if (call.operation == "categories") return get("/merchant/categories");
  if (call.operation == "catalog_list") {
    return get(fmt::format("/merchant/products?withMeta=true&pageSize=50&page={}&search={}",
                           page_number(call.payload), query_text(call.payload["search"])));
  }
  if (is_one_of(call.operation, {"catalog_create", "category_create"})) return create(call, token);
  // Checked before the path is built, so that an unknown operation is reported as such and not as
  // a missing product.
  require(is_one_of(call.operation, {"catalog_get", "catalog_update"}), "Unsupported pharmacy operation");
  const auto path = "/merchant/products/" + product_segment(call.product_id);
  return call.operation == "catalog_get" ? get(path) : api::patch_json(call.state, path, token, call.payload);
}

std::string stock_store_id(const Call& call) {
  // A configured pharmacy store takes precedence. Without one, only the operations listed below
  // may fall back to the device's store; reconcile and its "pending_" and "ack_" forms are not
  // among them and are refused.
  if (auto store_id = catalog::read_pharmacy_store_id(call.db)) return *store_id;
  require(is_one_of(call.operation,
                    {"return", "receive", "adjust", "ack_return", "ack_receive", "ack_adjust",
                     "pending_return", "pending_receive", "pending_adjust", "vendors", "categories",
                     "category_create", "catalog_get", "catalog_list", "catalog_create", "catalog_update"}),
          "This operation requires pharmacy configuration.");
  return required(catalog::find_device_store_id(call.db),
                  "Store scope is not ready. Sync before receiving stock.");
}

// "pending_X" and "ack_X" concern the record of X, and need no cloud.
Json answer_from_record(const Call& call, PendingSlot slot) {
  // The slot is a copy, so the caller's keeps the full name. In "ack_receive" the first underscore
  // is at 3, and the text from 4 on is "receive", the name under which the change was recorded.
  slot.operation = call.operation.substr(call.operation.find('_') + 1);
  if (call.operation.starts_with("pending_")) {
    const auto recorded = read_pending_management(call.db, slot);
    // A JSON null tells the page that nothing is recorded, as distinct from a record that is not
    // yet completed.
    if (!recorded) return nullptr;
    return Json::object({{"payload", recorded->payload}, {"completed", recorded->response.has_value()}});
  }
  require(is_stock_submission(slot.operation), "Unsupported acknowledgement");
  // The key is mandatory, so that a page can clear only the request it knows about. Repeating an
  // acknowledgement removes nothing more and gets the same reply.
  acknowledge_management(call.db, slot,
                         required(call.payload["idempotencyKey"].as_string(), "Missing operation key"));
  return Json::object({{"acknowledged", true}});
}

Json run_stock_store_operation(const Call& call) {
  const auto store_id = stock_store_id(call);
  const auto merchant_id =
      call.db.value<std::string>("SELECT merchant_id FROM auth_session WHERE id='current'");
  const PendingSlot slot{merchant_id, store_id, call.operation};
  if (is_one_of(call.operation, {"catalog_create", "catalog_update", "category_create"}))
    require_products_permission(call.db);
  // Answered before the token is asked for, so the page can look up or clear a record while signed
  // out or offline.
  if (call.operation.starts_with("pending_") || call.operation.starts_with("ack_"))
    return answer_from_record(call, slot);

  auto token = required(call.state.access_token_cache.get(), "Sign in online to manage batches");
  // Returns ahead of the store comparison, so this list needs only a token.
  if (call.operation == "vendors") return api::get_json(call.state, "/merchant/vendors?status=ACTIVE", token);
  require(cloud_names_store(call.state, auth::bootstrap_path(), token, store_id),
          "Backend receiving store differs from this counter. Manage stock through the merchant portal.");
  // The slot still carries the operation's own name here, which is the key that a later "pending_"
  // or "ack_" call looks up.
  return is_stock_submission(call.operation) ? submit_stock_change(call, slot, token)
                                             : send_catalog_request(call, token);
}

}  // namespace

Json run_pharmacy_operation(const AppState& state, const std::string& operation,
                            const std::optional<std::string>& product_id, const Json& payload) {
  auto db = db::open_db(state.db_path);
  require_module_permission(db, operation, payload);
  // Call holds references to the connection and the arguments, so it must not be kept beyond this
  // function.
  const Call call{state, db, operation, product_id, payload};
  // A new operation for the device's store must be added here. Otherwise it goes to the other
  // runner, where a name without a "pending_" or "ack_" prefix ends in a refusal.
  const bool is_for_device_store = is_one_of(
      operation, {"vendor_create", "vendor_update", "purchases_list", "inventory_list", "management_search",
                  "inventory_history", "management_request", "catalog_request"});
  return is_for_device_store ? run_device_store_operation(call) : run_stock_store_operation(call);
}

}  // namespace pos::management
