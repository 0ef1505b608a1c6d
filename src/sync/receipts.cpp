#include "sync/receipts.h"

#include "activity/delivery/refused_sale.h"
#include "activity/delivery/sale_gate.h"
#include "activity/left_behind.h"
#include "api/request.h"
#include "coordinator/cloud_receipt.h"
#include "db/connection.h"
#include "journal/sale_ledger.h"
#include "lan/sale_sessions.h"
#include "mesh/config.h"
#include "sales/complete_sale.h"
#include "sync/verification.h"

namespace pos::sync {
namespace {

struct Receipt {
  std::string request_id;
  std::string envelope_json;
};

void finish_interrupted_sale(const AppState& state) {
  try {
    sales::finish_pending_sale(state);
  } catch (const Error&) {
    // The attempt stays for a later pass, and must not hold up the receipts.
  }
}

std::vector<Receipt> oldest_pending_receipts(db::Connection& db) {
  constexpr std::string_view kPending = R"(
      SELECT request_id,envelope_json FROM pos_activation_receipts
      WHERE server_id IS NULL AND conflict IS NULL ORDER BY rowid LIMIT 20)";
  std::vector<Receipt> receipts;
  for (const auto& row : db.query(kPending)) receipts.push_back({row.text(0), row.text(1)});
  return receipts;
}

void mark_conflict(db::Connection& db, const Receipt& receipt, std::string_view reason) {
  auto transaction = db.begin_immediate();
  db.run(R"(UPDATE pos_activation_receipts SET conflict=?2
            WHERE request_id=?1 AND (conflict IS NULL OR conflict NOT LIKE '[ARCHIVED]%'))",
         receipt.request_id, reason);
  db.run(
      "UPDATE sales SET sync_state='CONFLICT',sync_status='CONFLICT' WHERE id=?1 AND sync_state!='ARCHIVED_UNSYNCED'",
      receipt.request_id);
  transaction.commit();
}

void mark_confirmed(db::Connection& db, const Receipt& receipt, std::string_view server_id) {
  auto transaction = db.begin_immediate();
  db.run("UPDATE pos_activation_receipts SET server_id=?2,conflict=NULL WHERE request_id=?1",
         receipt.request_id, server_id);
  db.run("UPDATE sales SET server_id=?2,sync_state='SYNCED',sync_status='SYNCED' WHERE id=?1",
         receipt.request_id, server_id);
  transaction.commit();
}

// The sale goes again in a session of its own, which the receipt names from now on. None when it cannot.
std::optional<Receipt> recover_sale_activity(db::Connection& db, const Receipt& receipt, Json envelope,
                                             const api::ApiError& refusal) {
  auto transaction = db.begin_immediate();
  const auto reply = Json::object({{"status", refusal.status()}, {"message", refusal.message()}});
  const auto session = activity::recover_refused_sale(db, receipt.request_id, envelope["sale"], reply);
  if (!session) return std::nullopt;
  envelope.mutable_member("sale").set("activitySessionId", *session);
  Receipt recovered{receipt.request_id, envelope.dump()};
  db.run("UPDATE pos_activation_receipts SET envelope_json=?2 WHERE request_id=?1", receipt.request_id,
         recovered.envelope_json);
  lan::note_moved_sale_session(db, receipt.request_id, *session);
  transaction.commit();
  return recovered;
}

// The cloud booked another sale under this one's id: a copy of this counter, put back, sold under a number
// that the counter which went on from it had sold under. This sale is real too, and goes once more under a
// number of its own, which the receipt keeps, and which a coordinator sending the same sale derives alike.
// Only once: a sale that the cloud answers so under its new number too stays the owner's to settle.
std::optional<Receipt> book_under_own_number(db::Connection& db, const Receipt& receipt, Json envelope) {
  if (envelope["requestId"] != Json(receipt.request_id)) return std::nullopt;
  const auto number = coordinator::own_number_of(envelope["sale"]);
  envelope.set("requestId", number);
  envelope.mutable_member("sale").set("idempotencyKey", number);
  Receipt renumbered{receipt.request_id, envelope.dump()};
  db.run("UPDATE pos_activation_receipts SET envelope_json=?2 WHERE request_id=?1", receipt.request_id,
         renumbered.envelope_json);
  return renumbered;
}

// The cloud may hold the other copy's sale under this one's number, and never held this one under it: it goes
// under a number of its own from its first upload. Only where no other counter uploads it under its number.
bool is_sold_over_a_copys_sale(db::Connection& db, const Receipt& receipt, const Json& envelope) {
  return envelope["requestId"] == Json(receipt.request_id) &&
         activity::is_sold_over_a_copys_sale(db, receipt.request_id,
                                             envelope["sale"]["activitySessionId"].as_string()) &&
         mesh::uploads_its_sales_alone(db);
}

void upload_receipt(const AppState& state, db::Connection& db, const Receipt& receipt) {
  Json envelope;
  try {
    envelope = Json::parse(receipt.envelope_json);
  } catch (const JsonError& error) {
    return mark_conflict(db, receipt, error.text());
  }
  const auto& sale = envelope["sale"];
  activity::ensure_sale_activity_delivered(state, sale);
  if (is_sold_over_a_copys_sale(db, receipt, envelope)) {
    if (const auto renumbered = book_under_own_number(db, receipt, envelope))
      return upload_receipt(state, db, *renumbered);
  }

  Json reply;
  try {
    reply = api::post_json(state, "/pos/activation/recover", std::nullopt, envelope);
  } catch (const api::ApiError& error) {
    if (!error.refuses_document()) throw;
    if (activity::refused_for_closed_activity(error, sale)) {
      if (const auto recovered = recover_sale_activity(db, receipt, envelope, error))
        return upload_receipt(state, db, *recovered);
    }
    return mark_conflict(db, receipt, error.message());
  }
  const auto server_id = required(confirmed_id(reply, "saleId"), "Recovery did not confirm a sale");
  if (coordinator::is_booking_of_another_sale(sale, reply) ||
      coordinator::is_booking_in_another_cart(db, sale, envelope["originUserId"], reply)) {
    if (const auto renumbered = book_under_own_number(db, receipt, envelope))
      return upload_receipt(state, db, *renumbered);
    return mark_conflict(db, receipt, journal::kAnotherSalesBooking);
  }
  if (!receipt_matches_server_sale(sale, reply))
    return mark_conflict(db, receipt, "Backend lot mismatch; original receipt retained");
  activity::acknowledge_sale_activity(state, sale, server_id);
  mark_confirmed(db, receipt, server_id);
}

// A group's coordinator uploads this member's sales too: it must hear where their activity lives now.
void tell_coordinator(const AppState& state) {
  try {
    lan::tell_coordinator_of_moved_sessions(state);
  } catch (const Error&) {
    // Told again after the next pass.
  }
}

}  // namespace

void drain_pending_sales(const AppState& state) {
  finish_interrupted_sale(state);
  auto db = db::open_db(state.db_path);
  try {
    for (const auto& receipt : oldest_pending_receipts(db)) upload_receipt(state, db, receipt);
  } catch (const Error&) {
    tell_coordinator(state);
    throw;
  }
  tell_coordinator(state);
}

}  // namespace pos::sync
