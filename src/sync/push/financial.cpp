/*
 * Posts one sale or refund and turns the reply into an outcome. A prepare step builds the path,
 * body and token, the request goes out, and a settle step compares the reply with what the counter
 * recorded. A row becomes synced only through record_commit, after its comparison has passed. A
 * difference becomes a conflict, while a request error becomes a conflict or a failure by its
 * status and text. Missing fields throw instead of giving an outcome.
 */
#include "sync/push/financial.h"

#include <algorithm>

#include "activity/delivery/sale_gate.h"
#include "api/request.h"
#include "auth/cashier.h"
#include "catalog/store.h"
#include "coordinator/cloud_receipt.h"
#include "sync/verification.h"

namespace pos::sync {
namespace {

constexpr std::string_view kIdentityMissing = "Financial commit identity missing";

struct Commit {
  std::string path;
  Json body;
  // When empty, the session's own token is used.
  std::optional<std::string> cashier_token;
};

Commit prepare_refund(const AppState& state, const SyncMutationRow& row) {
  const auto sale_id = required(row.payload["saleId"].as_string(), "Missing original sale UUID");
  require(row.payload.contains("refund"), "Missing refund payload");
  const auto refund_id = required(row.entity_id, "Refund activity identity missing.");
  // Only the nested refund is posted; the sale id travels in the path, percent-encoded.
  return {"/merchant/pos/sales/" + api::percent_encode_bytes(sale_id) + "/refunds", row.payload["refund"],
          activity::load_refund_activity_authorization(state, refund_id)};
}

Commit prepare_sale(const AppState& state, const SyncMutationRow& row) {
  // This comes before the token lookup and the post, so if it throws, the sale is not sent.
  activity::ensure_sale_activity_delivered(state, row.payload);
  return {"/merchant/pos/sales", row.payload, auth::sale_cashier_token(state, row.payload)};
}

Outcome record_failure(db::Connection& db, const SyncMutationRow& row, const api::ApiError& error) {
  if (error.status() == 409 || is_conflict_error(error.text()))
    return mark_mutation_conflict(db, row, error.text());
  // The financial road returns before the push reaches mark_mutation_syncing, so the attempt is
  // counted here. A conflict leaves the count as it was.
  db.run("UPDATE sync_mutations SET retry_count=retry_count+1 WHERE client_mutation_id=?1",
         row.client_mutation_id);
  return mark_mutation_failed(db, row, error.text());
}

// The cloud's batches have moved, so the next pull fetches them again.
Outcome record_commit(db::Connection& db, const SyncMutationRow& row, const std::string& server_id) {
  // One transaction covers both writes, so a sale or refund is not recorded as synced without the
  // request for fresh batches. The savepoint inside mark_mutation_synced nests in it.
  auto transaction = db.begin_immediate();
  const auto outcome = mark_mutation_synced(db, row, server_id);
  catalog::request_batch_seed(db, required(row.payload["storeId"].as_string(), "Missing sale store"));
  transaction.commit();
  return outcome;
}

Outcome settle_refund(db::Connection& db, const SyncMutationRow& row, const Json& reply) {
  // The amount comes from the local refund row, not from the queued payload.
  const auto paid = db.value<double>("SELECT total_amount FROM returns_refunds WHERE id=?1", row.entity_id);
  if (!refund_amounts_agree(paid, reply["totalAmount"])) {
    return mark_mutation_conflict(
        db, row,
        "Backend refund amount differs from the locally recorded amount. Original refund retained; reconcile the difference before retrying or paying again.");
  }
  return record_commit(db, row, required(confirmed_id(reply, "refundId"), kIdentityMissing));
}

Outcome settle_sale(SyncSession& session, const SyncMutationRow& row, const Json& reply) {
  require(row.payload["items"].is_array(), "Missing sale items");
  // Both checks come before the activity is acknowledged, so a reply for another sale, or one with
  // other allocations, leaves the activity untouched and the row in conflict.
  if (coordinator::is_booking_of_another_sale(row.payload, reply)) {
    return mark_mutation_conflict(
        session.db, row,
        "The cloud holds another sale under this sale's id. Original sale retained; review it before retrying.");
  }
  if (!commit_matches_server_sale(row.payload, reply)) {
    return mark_mutation_conflict(
        session.db, row,
        "Committed sale allocations could not be verified. Review the original backend sale; do not substitute lots or create another sale.");
  }
  const auto server_id = required(confirmed_id(reply, "saleId"), kIdentityMissing);
  activity::acknowledge_sale_activity(session.state, row.payload, server_id);
  return record_commit(session.db, row, server_id);
}

}  // namespace

bool is_financial_mutation(const SyncMutationRow& row) {
  // One such line is enough, and an empty batchAllocations array counts too, since it is not null.
  const auto names_batches = [](const Json& line) { return !line["batchAllocations"].is_null(); };
  return row.payload["activitySessionId"].is_string() || row.payload["pharmacy"] == true ||
         std::ranges::any_of(row.payload["items"].items(), names_batches);
}

Outcome commit_financial_mutation(SyncSession& session, const SyncMutationRow& row) {
  const bool is_refund = row.entity_type == "REFUND";
  const auto commit = is_refund ? prepare_refund(session.state, row) : prepare_sale(session.state, row);
  const auto token = commit.cashier_token ? *commit.cashier_token : session.token();
  Json reply;
  try {
    // Only the request is inside the try. An error thrown while preparing or settling goes to the
    // caller and is not recorded as a failed request.
    reply = api::post_json(session.state, commit.path, token, commit.body);
  } catch (const api::ApiError& error) {
    return record_failure(session.db, row, error);
  }
  return is_refund ? settle_refund(session.db, row, reply) : settle_sale(session, row, reply);
}

}  // namespace pos::sync
