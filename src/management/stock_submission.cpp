/*
 * Submits a stock change in such a way that a retry carries the same key as the first attempt. The
 * request is given its path and body, and if its record already holds a response, that is returned
 * without posting again. Otherwise the server's capabilities are checked, the request is recorded
 * and posted, and the reply is stored in the record. After an error, the record is removed only if
 * the cloud has certainly not applied the change.
 */
#include "management/stock_submission.h"

#include <fmt/core.h>

#include <algorithm>

#include "api/request.h"
#include "base/text.h"
#include "catalog/store.h"

namespace pos::management {
namespace {

struct Submission {
  std::string path;
  Json payload;
};

Submission address(const Call& call, const PendingSlot& slot) {
  if (call.operation == "return") return {"/merchant/purchases/returns", call.payload};
  if (call.operation == "receive") return {"/merchant/purchases/receivings", call.payload};
  // The operation's own product id takes precedence over the one in the payload.
  const auto product_id = call.product_id ? call.product_id : call.payload["productId"].as_string();
  const auto path = fmt::format("/merchant/inventory/{}/{}", product_segment(product_id),
                                call.operation == "adjust" ? "adjust" : "batches");
  require(call.payload.is_object() || call.payload.is_null(), "Invalid stock request");
  // Works on a copy and overwrites both ids, so the body agrees with the path and with the store
  // that was compared with the cloud's.
  return {path, Json(call.payload).set("productId", product_id).set("storeId", slot.store_id)};
}

void require_cloud_support(std::string_view operation, const Json& payload, const Json& capabilities) {
  // Takes a plain function pointer, so the tests passed to it cannot capture anything. For
  // operations other than "receive" it is false without looking at the items.
  const auto receives = [&](bool (*matches)(const Json& item)) {
    return operation == "receive" && std::ranges::any_of(payload["items"].items(), matches);
  };
  if (receives([](const Json& item) { return item.contains("launchDate"); })) {
    require(capabilities["itemDate"]["kind"] == "LAUNCH",
            "Launch date saving is not available yet. Please try again after the update.");
  }
  // Comparing with true means that a capability the server does not mention counts as lacking.
  require(capabilities["idempotentMutations"] == true,
          "Stock updates are not ready on the server. Please contact support.");
  require(operation != "reconcile" || capabilities["batchReconciliationV1"] == true,
          "Version-verified batch reconciliation requires the updated server.");
  require(operation != "adjust" || capabilities["inventoryAdjustmentV1"] == true,
          "Safe stock adjustment requires the updated server.");
  if (receives([](const Json& item) { return !item["packagingSelections"].is_null(); })) {
    require(capabilities["retailReceivingV1"] == true, "Packaged receiving requires the updated server.");
  }
}

// Whether the cloud has certainly not applied the request, so that a corrected one may get a new key.
bool is_final_rejection(const api::ApiError& error) {
  // A 400 or 422 is final in itself. A 409 is final only with one of the messages below; with any
  // other text the record and its key are kept.
  if (error.status() != 409) return error.status() == 400 || error.status() == 422;
  return contains_any(error.message(), {"Stock units changed.", "Stock units changed or were not verified.",
                                        "Packaging changed.", "Stock changed.", "STOCK_UNIT_VERSION_CONFLICT",
                                        "Refresh product unit configuration before retrying",
                                        "This product requires current unit selections."});
}

Json post_recorded(const Call& call, const PendingSlot& slot, std::string_view token,
                   const Submission& submission) {
  // The body comes from the record, not from the submission, because only the record has the key
  // of the first attempt.
  const auto body = save_pending_management(call.db, slot, submission.payload);
  try {
    return api::post_json(call.state, submission.path, token, body);
  } catch (const api::ApiError& error) {
    // Without an HTTP answer the change may have been applied, so the record stays and the same
    // request can be repeated under its key.
    if (!error.is_http()) {
      throw Error(fmt::format(
          "OUTCOME_UNKNOWN: {}. Verify this operation in the merchant portal before submitting again.",
          error.text()));
    }
    if (is_final_rejection(error)) drop_unconfirmed_management(call.db, slot);
    throw;
  }
}

}  // namespace

Json submit_stock_change(const Call& call, const PendingSlot& slot, std::string_view token) {
  const auto submission = address(call, slot);
  // The change was confirmed but not yet acknowledged, as when the page closed before seeing the
  // reply.
  if (const auto recorded = read_pending_management(call.db, slot); recorded && recorded->response) {
    save_pending_management(call.db, slot, submission.payload);  // refuses any other request
    catalog::request_batch_seed(call.db, slot.store_id);
    return *recorded->response;
  }
  const auto capabilities = api::get_json(call.state, "/merchant/purchases/capabilities", token);
  // Comes before the request is recorded, so one that the server cannot handle does not occupy the
  // slot.
  require_cloud_support(call.operation, submission.payload, capabilities);
  auto reply = post_recorded(call, slot, token, submission);
  // Stored before the update below, so that if the update fails, a retry still finds the confirmed
  // reply and does not post again.
  complete_pending_management(call.db, slot, reply);
  call.db.run("UPDATE pharmacy_config SET seeded=0,seed_version=NULL");
  return reply;
}

}  // namespace pos::management
