/*
 * Saves a refund under one id, which makes a repeated request recognisable here and in the cloud.
 * The request is first checked against saved refunds, the prepared draft and the quantities sold,
 * then goes to the cloud path or the local one. The local path prices the return again, builds the
 * upload and writes the refund, the stock change and the queued upload in one transaction. The
 * checks rely on the save lock being held from before the first read until the write is done.
 */
#include "refunds/record_refund.h"

#include "activity/event_log.h"
#include "base/text.h"
#include "base/uuid.h"
#include "catalog/store.h"
#include "db/device.h"
#include "journal/mutations.h"
#include "pricing/sale.h"
#include "refunds/cloud_sale.h"
#include "refunds/credit_refund.h"
#include "refunds/drafts.h"
#include "refunds/quote.h"
#include "refunds/refunded.h"

namespace pos::refunds {
namespace {

// A payload without a request id gets a new id on each call, so only one that carries its id can
// be retried as the same refund. An id that is given but malformed is refused, not replaced.
std::string refund_id_of(const Json& payload) {
  const auto given = payload["requestId"].as_string();
  return given ? required(parse_uuid(*given), "Invalid refund request ID") : new_uuid();
}

// Both conditions must hold: the same reasons are accepted when the goods do not go back to stock.
bool restocks_spoiled_goods(const Refund& refund) {
  return refund.restocks() &&
         is_one_of(refund.payload["reason"].text(), {"Damaged product", "Expired product"});
}

// The cashier must have seen the amounts that the counter arrives at now.
void check_shown_amounts(const Json& payload, const Json& quote) {
  const auto total = required(payload["totalAmount"].as_double(), "Refund amount is missing");
  require(same_amount(total, quote["totalAmount"].as_double()),
          "Refund amount changed. Reload the original sale before refunding.");
  for (const auto& priced : quote["items"].items()) {
    // If the payload has no line for a priced product, `shown` has no amount, and same_amount is
    // false when either side is missing. An omitted amount is therefore refused like a wrong one.
    const auto& shown = pricing::line_of_product(payload["items"], priced["productId"].text());
    require(same_amount(shown["refundAmount"].as_double(), priced["refundAmount"].as_double()),
            "Verify the original refund amount before saving. Reopen Refund / Return.");
  }
}

// The refund's id doubles as the mutation id and the entity id, which ties the queued upload to
// the stored row.
journal::EnqueueMutationInput refund_mutation(const Refund& refund, Json payload) {
  return {.entity_type = "REFUND",
          .action = "REFUND",
          .payload = std::move(payload),
          .client_mutation_id = refund.id,
          .entity_id = refund.id};
}

// The cloud gets the whole payload along with the register, session and base version it was made
// under. Those three stay empty if the payload lacks them.
journal::EnqueueMutationInput retail_mutation(const Refund& refund) {
  auto mutation = refund_mutation(
      refund, Json::object(
                  {{"localRefundId", refund.id}, {"idempotencyKey", refund.id}, {"refund", refund.payload}}));
  mutation.register_id = refund.payload["registerId"].as_string();
  mutation.session_id = refund.payload["sessionId"].as_string();
  mutation.base_version = refund.payload["baseVersion"].as_int();
  return mutation;
}

// Translates product ids into the ids of the cloud's sale lines. One product that cannot be
// matched refuses the whole refund.
Json pharmacy_lines(const CloudSale& sale, const Json& items) {
  require(sale.document["items"].is_array(), "Backend sale items missing");
  auto lines = Json::array();
  for (const auto& item : items.items()) {
    const auto& sold = pricing::line_of_product(sale.document["items"], item["productId"].text());
    require(!sold.is_null(), "Original refund product was not found");
    require(sold["id"].is_string(), "Original sale item UUID missing");
    lines.push_back(Json::object({{"saleItemId", sold["id"]}, {"quantity", item["returnQuantity"]}}));
  }
  return lines;
}

// Only the cloud knows which batches the units return to, so the refund names the cloud's own sale lines.
journal::EnqueueMutationInput pharmacy_mutation(const AppState& state, db::Connection& db,
                                                const Refund& refund, const std::string& store_id) {
  require(
      !restocks_spoiled_goods(refund),
      "Expired or damaged medicine cannot be returned to sellable stock. Choose refund only or damaged / discard.");
  // There are two levels of absence: no row means that the sale is unknown or not yet synced,
  // while a row with a null `server_id` means that it was synced without its cloud id being kept.
  // Each has its own refusal.
  const auto synced =
      required(db.find<std::optional<std::string>>(
                   "SELECT server_id FROM sales WHERE id=?1 AND sync_state='SYNCED'", refund.sale_id),
               "Sync the original pharmacy sale before refunding.");
  const auto sale = fetch_cloud_sale(
      state, required(synced, "Original backend sale UUID is missing. Sync the sale first."));
  // The method is taken from the cloud's copy of the sale, not from the cashier's payload, and
  // falls back to CASH.
  const auto request = Json::object({{"idempotencyKey", refund.id},
                                     {"registerId", refund.payload["registerId"]},
                                     {"items", pharmacy_lines(sale, refund.payload["items"])},
                                     {"method", sale.document["paymentMethod"].as_string().value_or("CASH")},
                                     {"reason", refund.payload["reason"]},
                                     {"restock", refund.payload["restock"]}});
  return refund_mutation(
      refund,
      Json::object(
          {{"pharmacy", true}, {"storeId", store_id}, {"saleId", sale.server_id}, {"refund", request}}));
}

// Stock goes back to the store whose register session made the sale, found through session and
// register, even if the refund is made elsewhere.
void restock(db::Connection& db, const Refund& refund) {
  for (const auto& [product_id, quantity] : refund_quantities_by_product(refund.payload)) {
    const auto changed = db.run(
        "UPDATE inventory SET quantity=quantity+?1,updated_at=CURRENT_TIMESTAMP WHERE product_id=?2 "
        "AND store_id=(SELECT g.store_id FROM sales s JOIN register_sessions r ON r.id=s.session_id "
        "JOIN registers g ON g.id=r.register_id WHERE s.id=?3)",
        quantity, product_id, refund.sale_id);
    // No match means that the product has no inventory row in that store, or that the sale leads
    // to no store. Throwing here abandons the caller's transaction, so the refund row written just
    // before disappears too.
    require(changed == 1,
            "Original sale store inventory could not be verified. Sync before refunding stock.");
  }
}

void record_local_refund(const AppState& state, db::Connection& db, const Refund& refund) {
  check_shown_amounts(refund.payload, price_refund_lines(db, refund.sale_id, refund.payload["items"]));
  catalog::require_store_configuration(db);
  const auto pharmacy = catalog::read_pharmacy_store_id(db);
  // Built before the transaction starts, because a pharmacy refund fetches the sale from the cloud
  // here. Inside the transaction, a slow answer would hold up other writers to the database.
  const auto mutation = pharmacy ? pharmacy_mutation(state, db, refund, *pharmacy) : retail_mutation(refund);

  auto transaction = db.begin_immediate();
  store_refund(db, refund, Upload::kPending, activity::current_cashier(db));
  // A pharmacy's local stock is left alone, since the batches are chosen in the cloud.
  if (!pharmacy && refund.restocks()) restock(db, refund);
  journal::insert_sync_mutation(db, mutation);
  transaction.commit();
}

}  // namespace

std::string record_refund(const AppState& state, const Json& payload) {
  const auto lease = db::enter_maintenance_gate();
  // The gate and the lock are held until the function returns, so the quantities checked below are
  // still the ones in force when the refund is written.
  const auto lock = lock_refund_save();
  const Refund refund{refund_id_of(payload), trim(payload["saleId"].text()), db::device_id(state), payload};
  require(!refund.sale_id.empty(), "Select a completed sale before recording a refund.");
  // Items with no product or fewer than one unit are dropped in this step, so a payload made up of
  // such items counts as empty.
  const auto quantities = refund_quantities_by_product(payload);
  require(!quantities.empty(), "Select at least one item to refund.");

  auto db = db::open_db(state.db_path);
  // Must come before the quantity check. After a saved refund of 3 out of 3 units, a retry would
  // count as 3 more and be refused instead of getting its id back.
  if (has_matching_saved_refund(db, refund.id, payload)) return refund.id;
  check_refund_draft_unchanged(db, payload);
  check_refund_quantities(db, refund.sale_id, quantities);
  if (sale_needs_online_refund(db, refund.sale_id)) {
    // The local path makes this check for pharmacies in pharmacy_mutation; the cloud path needs
    // its own.
    require(!restocks_spoiled_goods(refund),
            "Expired or damaged medicine cannot be returned to sellable stock.");
    record_credit_refund(state, db, refund);
  } else {
    record_local_refund(state, db, refund);
  }
  return refund.id;
}

}  // namespace pos::refunds
