/*
 * Keeps the pending stock requests in pharmacy_management_pending, one row for each slot. Saving
 * adds a row without a response, and completing fills the response in. A row leaves the table in
 * one of two ways: dropped while it has no response, or acknowledged once it has one.
 */
#include "management/pending.h"

#include "base/text.h"
#include "base/uuid.h"

namespace pos::management {

bool is_stock_submission(std::string_view operation) {
  return is_one_of(operation, {"return", "receive", "adjust", "reconcile"});
}

std::optional<PendingRecord> read_pending_management(db::Connection& db, const PendingSlot& slot) {
  auto row = db.query(
      "SELECT payload_json,response_json FROM pharmacy_management_pending "
      "WHERE merchant_id=?1 AND store_id=?2 AND operation=?3",
      slot.merchant_id, slot.store_id, slot.operation);
  if (!row.next()) return std::nullopt;
  return PendingRecord{row.parsed_json(0), row.get<std::optional<Json>>(1)};
}

Json save_pending_management(db::Connection& db, const PendingSlot& slot, Json payload) {
  require(payload.is_object(), "Invalid stock request");
  // If the slot is taken, the insert is ignored and the earlier row keeps its payload and key; the
  // new UUID is then discarded. This relies on the table allowing one row for each slot.
  db.run(
      "INSERT OR IGNORE INTO pharmacy_management_pending(merchant_id,store_id,operation,payload_json) "
      "VALUES(?1,?2,?3,?4)",
      slot.merchant_id, slot.store_id, slot.operation, payload.set("idempotencyKey", new_uuid()).dump());
  const auto stored = required(read_pending_management(db, slot), "Stock request could not be saved").payload;
  // The stored key replaces the fresh one before comparing, so only the content counts. Sending a
  // quantity of 5 again finds the saved request and returns its first key; a quantity of 6 differs
  // and is refused.
  require(
      payload.set("idempotencyKey", stored["idempotencyKey"]) == stored,
      "A previous stock update is awaiting confirmation. Reopen this operation and retry the saved request.");
  return stored;
}

void complete_pending_management(db::Connection& db, const PendingSlot& slot, const Json& response) {
  db.run(
      "UPDATE pharmacy_management_pending SET response_json=?1 "
      "WHERE merchant_id=?2 AND store_id=?3 AND operation=?4",
      response.dump(), slot.merchant_id, slot.store_id, slot.operation);
}

void drop_unconfirmed_management(db::Connection& db, const PendingSlot& slot) {
  // The NULL test spares a completed record, whose outcome the page has yet to acknowledge.
  db.run(
      "DELETE FROM pharmacy_management_pending "
      "WHERE merchant_id=?1 AND store_id=?2 AND operation=?3 AND response_json IS NULL",
      slot.merchant_id, slot.store_id, slot.operation);
}

void acknowledge_management(db::Connection& db, const PendingSlot& slot, std::string_view key) {
  // The key keeps a late acknowledgement of an earlier request from deleting a newer one in the
  // same slot.
  db.run(
      "DELETE FROM pharmacy_management_pending WHERE merchant_id=?1 AND store_id=?2 AND operation=?3 "
      "AND response_json IS NOT NULL AND json_extract(payload_json,'$.idempotencyKey')=?4",
      slot.merchant_id, slot.store_id, slot.operation, key);
}

}  // namespace pos::management
