/*
 * Translates a queued mutation into an offline event and carries it through up to two requests.
 * The type and action pick the event type from a fixed table, and Replay builds the body once and
 * posts it. If the first reply already proves the record, the second request is skipped; otherwise
 * the cloud is asked to process its events and the verdict for this mutation is judged. Every path
 * through Replay ends in a synced, failed or conflict mark on the row.
 */
#include "sync/push/legacy_replay.h"

#include <fmt/core.h>

#include "api/request.h"
#include "base/text.h"
#include "base/uuid.h"
#include "pricing/sale.h"
#include "sales/fiscal.h"
#include "sync/push/offline_events.h"

namespace pos::sync {
namespace {

struct LegacyEvent {
  std::string_view entity_type;
  std::string_view action;
  std::string_view event_type;
};

// Both type and action must match, so VENDOR with UPDATE has an event and VENDOR with ARCHIVE has
// none. The push also consults this table to choose its road: a single row without an entry sends
// the whole batch to the batch endpoint first.
constexpr LegacyEvent kLegacyEvents[] = {
    {"SALE", "COMPLETE_SALE", "COMPLETE_SALE"},
    {"REFUND", "REFUND", "POS_REFUND_COMPLETED"},
    {"VENDOR", "CREATE", "VENDOR_SAVED"},
    {"VENDOR", "UPDATE", "VENDOR_SAVED"},
    {"PRODUCT", "CREATE", "PRODUCT_SAVED"},
    {"PRODUCT", "UPDATE", "PRODUCT_SAVED"},
    {"PRODUCT", "ARCHIVE", "PRODUCT_SAVED"},
    {"CUSTOMER", "CREATE", "CUSTOMER_SAVED"},
    {"CUSTOMER", "UPDATE", "CUSTOMER_SAVED"},
    {"INVENTORY", "ADJUST_STOCK", "INVENTORY_ADJUSTED"},
    {"INVENTORY_ADJUSTMENT", "ADJUST_STOCK", "INVENTORY_ADJUSTED"},
};

Json sale_event_payload(const Json& sale) {
  // The items are copied because pruning changes them, while the queued row must stay as it was
  // read.
  Json items = sale["items"].items();
  pricing::prune_items_for_cloud(items);
  // The sale is rebuilt from named fields, so a new payload field does not reach the cloud by this
  // road until it is added here. A missing payment method becomes CASH and missing discount and
  // tax become 0, but cashReceived gets no default.
  auto payload = Json::object({{"expectedPolicyQuote", sale["expectedPolicyQuote"]},
                               {"policyQuoteJson", sale["policyQuoteJson"]},
                               {"items", items},
                               {"paymentMethod", sale["paymentMethod"].as_string().value_or("CASH")},
                               {"cashReceived", sale["cashReceived"].as_double()},
                               {"discountTotal", sale["discountTotal"].as_double().value_or(0)},
                               {"taxAmount", sale["taxAmount"].as_double().value_or(0)}});
  for (const auto* key : {"idempotencyKey", "registerId", "sessionId", "customerName", "customerPhone"}) {
    payload.set(key, sale[key].as_string());
  }
  sales::attach_fiscal_buyer(payload, sale.find("fiscalBuyer"));
  return payload;
}

Json event_body(const SyncMutationRow& row, std::string_view event_type) {
  // Blank ids are sent as null, not as empty text.
  const auto unless_blank = [](const std::optional<std::string>& id) {
    return id && !is_blank(*id) ? Json(id) : Json();
  };
  return Json::object(
      {{"clientEventId", row.client_mutation_id},
       {"eventType", event_type},
       {"registerId", unless_blank(row.register_id)},
       {"sessionId", unless_blank(row.session_id)},
       {"payload", row.entity_type == "SALE" ? sale_event_payload(row.payload) : row.payload}});
}

// One mutation on its way through the two requests.
class Replay {
 public:
  Replay(SyncSession& session, const SyncMutationRow& row, std::string_view event_type)
      : session_(session), row_(row), event_(event_body(row, event_type)) {}

  Outcome send(const std::string& token) {
    // Names the request in progress, so that a caught error tells which of the two failed.
    auto stage = post_of(kOfflineEventsPath);
    try {
      const auto receipt = api::post_json(session_.state, kOfflineEventsPath, token, event_);
      const auto& record_id = receipt["payload"]["syncResult"]["id"].text();
      // All three must hold to finish early: the reply echoes this mutation's id, its status is
      // SYNCED, and the record id is a UUID.
      if (receipt["clientEventId"] == row_.client_mutation_id && receipt["status"] == "SYNCED" &&
          is_uuid(record_id)) {
        return mark_mutation_synced(session_.db, row_, record_id);
      }
      // The first reply is kept in the text, so a failure of the second request still shows what
      // the cloud said to the event itself.
      stage += fmt::format(" succeeded response={}; {}", receipt.dump(), post_of(kOfflineEventsSyncPath));
      const auto reply = trigger_offline_event_sync(session_.state, token);
      return judge(find_verdict(reply, "clientEventId", row_.client_mutation_id));
    } catch (const api::ApiError& error) {
      return fail(stage, error.text(), is_conflict_error(error.text()));
    }
  }

 private:
  std::string post_of(std::string_view path) const {
    return "POST " + api::api_url(session_.state.api_base_url, path);
  }

  Outcome judge(const Json& verdict) {
    const auto& status = verdict["status"].text();
    const auto& record_id = verdict["backendRecordId"];
    const bool proven =
        status == "SYNCED" && verdict["eventType"] == event_["eventType"] && is_uuid(record_id.text());
    // Mutations recorded by a REFUND or COMPLETE activity need full proof; for others, a status
    // other than FAILED or CONFLICT is enough. So status SYNCED with a record id that is not a
    // UUID passes for a product edit without such an activity, but fails for an audited refund.
    const bool needs_proof = is_one_of(recorded_activity_kind(session_.db, row_), {"REFUND", "COMPLETE"});
    if (proven || (!needs_proof && !is_one_of(status, {"FAILED", "CONFLICT"}))) {
      return mark_mutation_synced(session_.db, row_, record_id.as_string());
    }
    const auto message = verdict["errorMessage"].as_string().value_or(
        "Financial acknowledgement did not match the original operation. Retry the same request.");
    // The text can make a conflict too: status FAILED with "Product not found" is recorded as a
    // conflict, not as a failure to retry.
    return fail(post_of(kOfflineEventsPath) + " then " + post_of(kOfflineEventsSyncPath), message,
                status == "CONFLICT" || is_conflict_error(message));
  }

  Outcome fail(std::string_view stage, std::string_view message, bool is_conflict) {
    const auto text = fmt::format("{} failed: {}; body={}", stage, message, event_.dump());
    return is_conflict ? mark_mutation_conflict(session_.db, row_, text)
                       : mark_mutation_failed(session_.db, row_, text);
  }

  // The session and row are held by reference, so a Replay must not outlive them; it is used as a
  // temporary within one call.
  SyncSession& session_;
  const SyncMutationRow& row_;
  const Json event_;
};

}  // namespace

std::optional<std::string_view> legacy_event_type(const SyncMutationRow& row) {
  for (const auto& event : kLegacyEvents) {
    if (event.entity_type == row.entity_type && event.action == row.action) return event.event_type;
  }
  return std::nullopt;
}

Outcome replay_mutation_as_event(SyncSession& session, const std::string& token, const SyncMutationRow& row) {
  if (const auto event_type = legacy_event_type(row)) return Replay(session, row, *event_type).send(token);
  return mark_mutation_failed(
      session.db, row,
      "Mutation batch endpoint is unavailable and this mutation has no legacy replay mapping");
}

}  // namespace pos::sync
