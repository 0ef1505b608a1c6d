/*
 * Keeps online orders in the SQLite table online_orders, each one both as columns and as the whole
 * order in payload_json. Orders from the cloud pass through upsert_online_order, which ranks the
 * incoming status against the stored one and keeps the later stage. write_pending_status and
 * mark_order_cancelled skip that ranking and write their status outright. The status goes into the
 * column and, where the payload can hold it, into the JSON too, because the count filters on the
 * column while the list returns the JSON.
 */
#include "orders/cache.h"

#include "base/text.h"
#include "base/uuid.h"
#include "catalog/store.h"

namespace pos::orders {
namespace {

// A stage's index is its rank, so the order of this list decides which status wins: NEW is 0,
// CANCELLED 8 and REJECTED 9.
constexpr std::string_view kStages[] = {"NEW",         "CUSTOMER_REVIEW", "CUSTOMER_APPROVED_PARTIAL",
                                        "ACCEPTED",    "PREPARING",       "READY",
                                        "HANDED_OVER", "COMPLETED",       "CANCELLED",
                                        "REJECTED"};

// The left-hand names must be in upper case without outer spaces, since they are compared after
// trimming and upper-casing.
constexpr std::pair<std::string_view, std::string_view> kAliases[] = {{"PLACED", "NEW"},
                                                                      {"PENDING", "NEW"},
                                                                      {"CONFIRMED", "ACCEPTED"},
                                                                      {"DELIVERED", "HANDED_OVER"},
                                                                      {"IN_PROGRESS", "PREPARING"}};

// A blank first value counts as missing: with id " " and orderId "A7" the result is "A7".
std::optional<std::string> either_text(const Json& order, std::string_view key, std::string_view other_key) {
  const auto text = filled_text(order[key]);
  return text ? text : filled_text(order[other_key]);
}

std::string furthest_status(db::Connection& db, const std::string& id, const Json& order) {
  const auto incoming = normalize_order_status(filled_text(order["status"]).value_or("NEW"));
  const auto stored = db.find_non_null<std::string>("SELECT status FROM online_orders WHERE id=?1", id);
  // On a tie the incoming status wins. A stored ACCEPTED (3) holds against an incoming PENDING,
  // which becomes NEW (0), but a stored NEW gives way to an unknown ON_HOLD, as both rank 0.
  return stored && order_status_rank(*stored) > order_status_rank(incoming) ? *stored : incoming;
}

}  // namespace

std::string normalize_order_status(std::string_view status) {
  auto name = unicode_upper(trim(status));
  for (const auto& [alias, ours] : kAliases) {
    if (name == alias) return std::string(ours);
  }
  return name;
}

int order_status_rank(std::string_view status) {
  const auto* stage = std::ranges::find(kStages, normalize_order_status(status));
  return stage == std::end(kStages) ? 0 : static_cast<int>(stage - kStages);
}

std::optional<std::string> filled_text(const Json& value) {
  return is_blank(value.text()) ? std::nullopt : value.as_string();
}

void upsert_online_order(db::Connection& db, Json order) {
  const auto id = either_text(order, "id", "orderId").value_or(new_uuid());
  // This reads the row that is written below, so both belong in one transaction, as in
  // store_online_orders and record_attempt.
  const auto status = furthest_status(db, id, order);
  // Must come before order.dump(), so that the payload carries the same status as the column even
  // when the stored stage has won.
  if (order.is_object()) order.set("status", status);
  db.run(R"(
      INSERT INTO online_orders(id,order_number,customer_name,customer_phone,status,payment_label,payload_json,
                                sync_state,updated_at)
      VALUES(?1,?2,?3,?4,?5,?6,?7,'SYNCED',COALESCE(?8,CURRENT_TIMESTAMP))
      ON CONFLICT(id) DO UPDATE
      SET order_number=?2, customer_name=?3, customer_phone=?4, status=?5, payment_label=?6, payload_json=?7,
          sync_state='SYNCED', updated_at=excluded.updated_at)",
         id, either_text(order, "orderNumber", "id"), either_text(order, "customerName", "deliveryName"),
         either_text(order, "customerPhone", "deliveryPhone"), status, filled_text(order["paymentMethod"]),
         order.dump(), either_text(order, "updatedAt", "placedAt"));
}

void store_online_orders(const AppState& state, const Json::Array& orders) {
  auto db = db::open_db(state.db_path);
  // Takes the write lock at once, so no other connection can change a status between the read in
  // furthest_status and the write.
  auto transaction = db.begin_immediate();
  for (const auto& order : orders) upsert_online_order(db, order);
  transaction.commit();
}

void write_pending_status(db::Connection& db, std::string_view order, std::string_view status) {
  // json_set fails on malformed JSON, so an invalid payload is kept as it is and only the columns
  // change.
  db.run(R"(
      UPDATE online_orders
      SET status=?2, sync_state='PENDING_UPLOAD', updated_at=CURRENT_TIMESTAMP,
          payload_json=IIF(json_valid(payload_json),
                           json_set(payload_json,'$.status',?2,'$.syncState','PENDING_UPLOAD'), payload_json)
      WHERE id=?1 OR order_number=?1)",
         order, status);
}

void mark_order_cancelled(db::Connection& db, std::string_view order_id,
                          const std::optional<std::string>& updated_at) {
  // No ranks are compared, so even a stored REJECTED becomes CANCELLED. Removing $.syncState
  // clears the mark that write_pending_status may have left.
  db.run(R"(
      UPDATE online_orders
      SET status='CANCELLED', sync_state='SYNCED', updated_at=COALESCE(?2,CURRENT_TIMESTAMP),
          payload_json=IIF(json_valid(payload_json),
                           json_remove(json_set(payload_json,'$.status','CANCELLED'),'$.syncState'), payload_json)
      WHERE id=?1)",
         order_id, updated_at);
}

std::string read_device_store_id(db::Connection& db) {
  return required(catalog::find_device_store_id(db), "Branch scope is not ready. Sync this counter first.");
}

std::int64_t count_new_online_orders(const AppState& state) {
  auto db = db::open_db(state.db_path);
  // The names listed are NEW and its aliases in kAliases, and have to follow that table, because
  // write_pending_status stores a status as given. An invalid payload yields NULL, which equals no
  // store id, so its row is not counted.
  return db.value<std::int64_t>(R"(
      SELECT COUNT(*) FROM online_orders
      WHERE UPPER(TRIM(status)) IN ('NEW','PLACED','PENDING')
        AND IIF(json_valid(payload_json), json_extract(payload_json,'$.storeId'), NULL)=?1)",
                                read_device_store_id(db));
}

Json::Array list_local_online_orders(const AppState& state) {
  auto db = db::open_db(state.db_path);
  return db.values<Json>(R"(
      SELECT payload_json FROM online_orders
      WHERE IIF(json_valid(payload_json), json_extract(payload_json,'$.storeId'), NULL)=?1
      ORDER BY updated_at DESC LIMIT 200)",
                         read_device_store_id(db));
}

}  // namespace pos::orders
