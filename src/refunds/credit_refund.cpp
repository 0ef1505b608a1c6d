/*
 * Records one refund with the cloud and then locally, in steps that can be resumed. The request is
 * saved as a pending entry and sent, the reply is saved in the same entry, and then the reply is
 * checked and the refund stored. That entry is the state shared by the steps: without a response
 * it is sent again, with one it goes straight to the check. Success leaves it in place until
 * ack_refund deletes it.
 */
#include "refunds/credit_refund.h"

#include <algorithm>

#include "activity/amounts.h"
#include "activity/event_log.h"
#include "activity/sale_events.h"
#include "auth/cashier.h"
#include "auth/tokens.h"
#include "journal/runtime_record.h"
#include "refunds/cloud_sale.h"
#include "refunds/drafts.h"

namespace pos::refunds {
namespace {

// The first entry of the payments list wins; paymentMethod is the fallback when that entry has no
// method.
std::string original_method(const CloudSale& sale) {
  const auto first_payment = sale.document["payments"][0]["method"].as_string();
  return required(first_payment ? first_payment : sale.document["paymentMethod"].as_string(),
                  "Original payment method missing");
}

Json build_request(const CloudSale& sale, const Refund& refund) {
  const auto& payload = refund.payload;
  // Either side can make this a credit refund: the cloud's document, or a settlement that the
  // quote put in the payload.
  const bool credit = sale.is_credit() || payload.contains("creditSettlement");
  // The refund's own id is the idempotency key, so each resend of a saved request carries the same
  // key.
  auto request = Json::object({{"idempotencyKey", refund.id},
                               {"registerId", payload["registerId"]},
                               {"method", credit ? "CASH" : original_method(sale)},
                               {"reason", payload["reason"]},
                               {"restock", payload["restock"]},
                               {"items", build_credit_refund_lines(sale, payload["items"])}});
  if (credit) {
    // A credit sale whose payload lacks a settlement also stops here, before the pending entry is
    // written.
    require(payload["creditSettlement"]["version"] == 1, "Refresh the credit refund quote first");
    request.set("creditSettlement", payload["creditSettlement"]);
  }
  return request;
}

// Kept in the pending entry so that a resumed refund can check its reply without fetching the sale
// again.
Json priced_sale_item_ids(const CloudSale& sale) {
  auto ids = Json::array();
  for (const auto& line : sale.document["items"].items()) {
    if (has_pack_pricing(line)) ids.push_back(line["id"]);
  }
  return ids;
}

// Returns the entry to work from. A saved one is used as it stands, with its request not rebuilt,
// so a change in the cloud's document cannot alter what a retry sends.
Json begin_or_resume(const AppState& state, db::Connection& db, const Refund& refund) {
  if (auto pending = journal::read_runtime_state_entry(db, kPendingCreditRefund)) {
    // There is a single entry, so a different refund is refused until the pending one is
    // acknowledged or rejected; overwriting it could lose a refund that the cloud has recorded.
    require((*pending)["local"] == refund.payload,
            "Reopen the saved return and retry its unchanged request.");
    return *pending;
  }
  // The fetch and the building of the request can fail, and both come before the write, so such a
  // failure leaves no entry behind.
  const auto sale = resolve_cloud_sale(state, db, refund.sale_id);
  auto pending =
      Json::object({{"local", refund.payload},
                    {"server", sale.server_id},
                    {"request", build_request(sale, refund)},
                    {"pricedItems", priced_sale_item_ids(sale)},
                    {"auditActor", activity::current_cashier(db)},
                    {"auditRegister", activity::refund_register(db, refund.sale_id, refund.payload)}});
  journal::write_runtime_state_entry(db, kPendingCreditRefund, pending);
  return pending;
}

// A retry goes out as the cashier who made the refund, whoever is signed in by then.
std::string token_for(const AppState& state, const Json& pending) {
  // An entry saved without a cashier falls back to the token of the present sign-in.
  if (!pending["auditActor"].is_object()) return auth::load_live_access_token(state);
  const auto register_id = required(pending["auditRegister"].as_string(), "Saved refund counter missing.");
  return auth::original_cashier_token(state, pending["auditActor"], register_id);
}

// Only a plain refusal frees the counter; after any other failure the cloud may have recorded the refund.
Json send(const AppState& state, db::Connection& db, const Json& pending) {
  const auto token = token_for(state, pending);
  const auto server_id = required(pending["server"].as_string(), "Saved invoice missing");
  try {
    return api::post_json(state, cloud_sale_path(server_id) + "/refunds", token, pending["request"]);
  } catch (const api::ApiError& error) {
    const std::string cause = error.what();
    // A 400 or 422 deletes the entry, and the refund can be changed and tried anew. A 500 or 409,
    // for example, keeps it, and the next attempt resends the same request.
    if (error.status() != 400 && error.status() != 422) {
      throw Error("Return confirmation is pending. Reopen and retry the saved return: " + cause);
    }
    db.run("DELETE FROM runtime_state WHERE key=?1", kPendingCreditRefund);
    throw Error("Return was not accepted. Refresh the invoice: " + cause);
  }
}

// Returns a pointer into the given lines, or null when none has this id, so the lines must outlive
// it.
const Json* find_line(const Json& lines, const Json& sale_item_id) {
  const auto line = std::ranges::find_if(
      lines.items(), [&](const Json& each) { return each["saleItemId"] == sale_item_id; });
  return line == lines.items().end() ? nullptr : &*line;
}

// A pack-priced line must come back with the same quantity and unit version as asked, and with the
// allocations that show how its refund was priced.
void check_priced_line(const Json& asked, const Json& reply) {
  const auto* confirmed = find_line(reply["items"], asked["saleItemId"]);
  require(confirmed, "Original pack refund allocations missing; saved confirmation retained for review.");
  const auto& snapshot = (*confirmed)["stockUnitSnapshot"];
  require((*confirmed)["quantity"] == asked["quantity"] &&
              snapshot["version"] == asked["unitSelections"][0]["version"] &&
              snapshot["refundPricing"]["allocations"].is_array(),
          "Original refund unit snapshot mismatch; saved confirmation retained for review.");
}

// Compares the reply with what was asked: amount, refund id, sale and settlement. A mismatch
// throws but leaves the entry, response included, so another attempt repeats this check and sends
// nothing.
void check_reply(const Json& pending, const Refund& refund) {
  const auto& reply = pending["response"];
  const auto confirmed = required(activity::decimal_of(reply["totalAmount"]), "Server refund amount missing");
  const auto asked = required(refund.payload["totalAmount"].as_double(), "Saved refund amount missing");
  require(same_amount(confirmed, asked) && reply["idempotencyKey"] == refund.id &&
              reply["saleId"] == pending["server"] &&
              reply["creditSettlement"] == refund.payload["creditSettlement"],
          "Refund confirmation needs review. Saved request retained; no second refund was sent.");
  for (const auto& id : pending["pricedItems"].items()) {
    // Pack-priced lines of the sale that are not being returned are skipped.
    if (const auto* line = find_line(pending["request"]["items"], id)) check_priced_line(*line, reply);
  }
}

}  // namespace

// May be called again with the same refund after a failure, and continues from what the pending
// entry holds.
void record_credit_refund(const AppState& state, db::Connection& db, const Refund& refund) {
  auto pending = begin_or_resume(state, db, refund);
  if (!pending.contains("response")) {
    pending.set("response", send(state, db, pending));
    // Saved before the check below, so that a reply which fails it is not lost. If the program
    // stops before this write, the next call resends under the same idempotency key.
    journal::write_runtime_state_entry(db, kPendingCreditRefund, pending);
  }
  check_reply(pending, refund);

  // The refund and the cloud's confirmation are committed together, so neither is found without
  // the other. No network call is made while the transaction is open.
  auto transaction = db.begin_immediate();
  const auto& actor = pending["auditActor"];
  store_refund(db, refund, Upload::kDone, actor.is_object() ? actor : activity::current_cashier(db));
  journal::write_confirmed_refund(db, refund.id, pending["response"]);
  transaction.commit();
}

}  // namespace pos::refunds
