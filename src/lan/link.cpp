/*
 * Has the coordinator confirm a bound PC's sale before storing it here. The request is first kept
 * as a pending attempt, then sent, and the attempt is removed once the sale is recorded or known
 * not to exist. Failures that leave this open are marked pending. The link object holds no state:
 * the binding is read from the database at each call.
 */
#include "lan/link.h"

#include "auth/session.h"
#include "coordinator/refusal.h"
#include "journal/pending_attempt.h"
#include "journal/sale_ledger.h"
#include "lan/binding.h"
#include "lan/client.h"
#include "lan/router.h"
#include "sales/sale_store.h"

namespace pos::lan {
namespace {

using pricing::CompleteSaleInput;
using pricing::CompleteSaleResult;

Error pending(const Error& cause) {
  return Error(std::string("[SALE_PENDING] ") + cause.what());
}

// Frees the cart when the sale certainly does not exist.
Json send_sale(const AppState& app, db::Connection& db, const LanConfig& config,
               const pricing::SaleCall& call, bool sent_before) {
  try {
    return ask_coordinator(app, config, "/sale", to_json(call));
  } catch (const pricing::SaleRefusal&) {
    journal::remove_mesh_attempt(db, call.request_id);
    throw;
  } catch (const OutcomeUnknown& failure) {
    // The attempt stays stored, since the coordinator may have the sale.
    throw pending(failure);
  } catch (const Error& failure) {
    // The coordinator holds another sale under the id; this one it has not claimed for.
    if (failure.text() == coordinator::IdempotencyConflict::kText) {
      journal::give_up_taken_id(db, call.request_id);
      throw pricing::SaleRefusal(pricing::kSaleIdTaken);
    }
    // This failure speaks only for the present request; an earlier one may have gone through, so
    // the attempt is kept.
    if (sent_before) throw pending(failure);
    // Both changes commit together, so that a crash cannot leave one without the other.
    auto transaction = db.begin_immediate();
    journal::remove_mesh_attempt(db, call.request_id);
    journal::withdraw_sale_intent(db, call.request_id);
    transaction.commit();
    throw;
  }
}

CompleteSaleResult store_sale(db::Connection& db, const pricing::SaleCall& call, const Json& answer) {
  try {
    const auto reply = from_json<pricing::SaleReply>(answer);
    // A mismatch, like a failed local write, is reported as pending: the coordinator has answered,
    // so the sale may exist there. The attempt is therefore removed only after the sale is
    // recorded.
    require(
        reply.input_hash == pricing::sale_input_hash(call.input) && reply.result.sale_id == call.request_id,
        "Coordinator sale response does not match this request");
    sales::record_completed_sale(db, reply);
    journal::remove_mesh_attempt(db, call.request_id);
    return reply.result;
  } catch (const Error& failure) {
    throw pending(failure);
  }
}

CompleteSaleResult commit_lan_sale(const AppState& app, db::Connection& db, const CompleteSaleInput& input) {
  const auto config = required(read_lan_config(db), "LAN mode is not configured");
  check_lan_access(db, config);
  const pricing::SaleCall call{
      required(input.request_id,
               "This cart has no durable request ID. Reopen the counter before completing."),
      input};

  // Must be read before the next line stores this attempt, or a first send would look like a
  // repeated one.
  const bool sent_before = journal::read_mesh_attempt(db).has_value();
  journal::store_mesh_attempt(db, call.request_id, input, auth::signed_in_user_id(db));
  return store_sale(db, call, send_sale(app, db, config, call, sent_before));
}

class GroupLink : public sales::CoordinatorLink {
 public:
  bool serves(db::Connection& db) const override { return read_lan_config(db).has_value(); }

  void check_register(db::Connection& db, const std::string& register_id) const override {
    check_paired_register(db, register_id);
  }

  CompleteSaleResult commit_sale(const AppState& app, db::Connection& db,
                                 const CompleteSaleInput& input) const override {
    return commit_lan_sale(app, db, input);
  }

  std::string_view commit_stage() const override { return "lan_commit"; }
};

}  // namespace

const sales::CoordinatorLink& coordinator_link() {
  static const GroupLink link;
  return link;
}

}  // namespace pos::lan
