/*
 * Keeps the draft of the refund in progress and decides when another may replace it.
 * prepare_refund stores the draft with its request id, the saving code uses the two checks at the
 * end to compare its payload with what is stored, and ack_refund clears the draft once a row
 * exists. The draft and the pending cloud refund are separate runtime entries, and both are
 * consulted before a draft is replaced.
 */
#include "refunds/drafts.h"

#include "base/uuid.h"
#include "journal/runtime_record.h"

namespace pos::refunds {
namespace {

using journal::read_runtime_state_entry;

constexpr std::string_view kDraft = "refund-draft";

bool is_saved(db::Connection& db, const Json& draft) {
  const auto id = required(draft["requestId"].as_string(), "Saved refund ID is missing");
  return db.has_row("SELECT 1 FROM returns_refunds WHERE id=?1", id);
}

// The cash part of a credit return leaves the drawer that is open now, not that of the sale.
void assign_open_register(db::Connection& db, Json& payload) {
  // With several open sessions, the one opened last is taken. A session without a register id is
  // refused like a missing one.
  auto session = db.query(
      "SELECT id,register_id FROM register_sessions WHERE status='OPEN' ORDER BY opened_at DESC LIMIT 1");
  require(session.next() && session.is_text(0) && session.is_text(1),
          "Open this counter register before a credit return.");
  payload.set("refundSessionId", session.text(0));
  payload.set("registerId", session.text(1));
}

Json without_request_id(Json refund) {
  refund.erase("requestId");
  return refund;
}

}  // namespace

// The mutex is static, so one lock covers the whole process. The caller must hold on to the
// returned lock, because destroying it lets the next refund in.
std::unique_lock<std::mutex> lock_refund_save() {
  static std::mutex refund_save;
  std::unique_lock lock(refund_save, std::try_to_lock);
  require(lock.owns_lock(), "A refund is being saved. Please wait before trying again.");
  return lock;
}

Json prepare_refund(const AppState& state, Json payload) {
  // The maintenance gate is entered before the refund lock, here and in ack_refund; keep the two
  // in the same order.
  const auto lease = db::enter_maintenance_gate();
  const auto lock = lock_refund_save();
  auto db = db::open_db(state.db_path);
  require(payload.is_object(), "Invalid refund details");
  // Comes before the comparison with the draft, which already has these fields. Otherwise a credit
  // return sent again without them would look like a different refund.
  if (payload.contains("creditSettlement") && !payload.contains("refundSessionId"))
    assign_open_register(db, payload);

  if (const auto draft = read_runtime_state_entry(db, kDraft)) {
    require(draft->is_object(), "Invalid saved refund details");
    // The request id is left out of the comparison because the page may send the refund without
    // one. The draft is returned with its old id, so a repeat does not become a second refund.
    if (without_request_id(*draft) == without_request_id(payload)) return *draft;
    // From here on the payload differs from the draft. The draft may be replaced unless a cloud
    // refund is pending or the draft is already saved but not acknowledged.
    require(!read_runtime_state_entry(db, kPendingCreditRefund),
            "A credit return needs confirmation. Reopen and retry the saved return first.");
    require(
        !is_saved(db, *draft),
        "A saved refund needs confirmation. Reopen Refund / Return and complete the recovered refund first.");
  }
  // Replaces any request id that the caller sent.
  payload.set("requestId", new_uuid());
  journal::write_runtime_state_entry(db, kDraft, payload);
  return payload;
}

Json read_refund_draft(const AppState& state) {
  auto db = db::open_db(state.db_path);
  const auto draft = read_runtime_state_entry(db, kDraft);
  if (!draft) return {};
  return Json::object({{"payload", *draft},
                       {"committed", is_saved(db, *draft)},
                       {"locked", read_runtime_state_entry(db, kPendingCreditRefund).has_value()}});
}

void ack_refund(const AppState& state, const std::string& refund_id) {
  const auto lease = db::enter_maintenance_gate();
  const auto lock = lock_refund_save();
  // One statement clears both entries. The draft has its id at the top level, while the pending
  // entry holds the payload under "local", hence the two JSON paths. An entry for another refund
  // is left alone.
  db::open_db(state.db_path)
      .run(
          "DELETE FROM runtime_state WHERE key IN (?2,?3) AND EXISTS(SELECT 1 FROM returns_refunds WHERE id=?1) "
          "AND json_extract(payload_json,iif(key=?2,'$.requestId','$.local.requestId'))=?1",
          refund_id, kDraft, kPendingCreditRefund);
}

bool has_matching_saved_refund(db::Connection& db, std::string_view refund_id, const Json& payload) {
  const auto saved = db.find<Json>("SELECT payload_json FROM returns_refunds WHERE id=?1", refund_id);
  // The whole payload must be equal, so an id cannot be reused with, say, another amount.
  require(!saved || *saved == payload, "Refund details changed. Start a new refund.");
  return saved.has_value();
}

void check_refund_draft_unchanged(db::Connection& db, const Json& payload) {
  const auto draft = read_runtime_state_entry(db, kDraft);
  // The request id is compared too, so the payload has to be the one that prepare_refund returned.
  require(!draft || *draft == payload,
          "Refund details changed before saving. Reopen Refund / Return and try again.");
}

}  // namespace pos::refunds
