/*
 * Sends an operator's change to the cloud first, then records the outcome locally in one
 * transaction. An accepted change caches the order from the reply; one without a verdict goes into
 * sync_queue and sync_outbox. A refusal leaves as an exception before the transaction starts, so
 * cache and queue stay as they were. For changes that may be queued, the request also comes before
 * the transaction so that the write lock is not held while waiting for the cloud.
 */
#include "orders/changes.h"

#include "api/api_error.h"
#include "base/text.h"
#include "base/uuid.h"
#include "orders/cache.h"
#include "orders/cloud.h"

namespace pos::orders {
namespace {

// The same text that write_pending_status puts in sync_state, so a queued change reads alike in
// the returned order and in the cache.
constexpr std::string_view kPendingUpload = "PENDING_UPLOAD";

// Holds one outcome or the other: changed_order when the cloud accepted, otherwise the error's
// text in failure, which ends up as last_error in the queue rows.
struct Attempt {
  std::optional<Json> changed_order;
  std::string failure;
};

// Fails only when the cloud has judged the change and refused it.
Attempt try_to_send(const std::function<Json()>& send) {
  try {
    return {.changed_order = send()};
  } catch (const api::ApiError& error) {
    if (error.is_refusal()) throw;
    return {.failure = error.what()};
  } catch (const Error& error) {
    return {.failure = error.what()};
  }
}

void queue_order_change(db::Connection& db, std::string_view event_type, const std::string& backend_id,
                        const Json& payload, std::string_view failure) {
  // Both rows describe the same change. sync_queue names the order in record_id, while the
  // sync_outbox row carries it inside the JSON as orderId. The caller's transaction keeps one from
  // being written without the other.
  db.run(R"(INSERT INTO sync_queue(id,record_type,record_id,operation,payload_json,status,attempts,last_error)
            VALUES(?1,'ONLINE_ORDER',?2,?3,?4,'QUEUED',0,?5))",
         new_uuid(), backend_id, event_type, payload.dump(), failure);
  db.run("INSERT INTO sync_outbox(id,event_type,payload_json,status,last_error) VALUES(?1,?2,?3,'QUEUED',?4)",
         new_uuid(), event_type, Json::object({{"orderId", backend_id}, {"payload", payload}}).dump(),
         failure);
}

void record_attempt(db::Connection& db, const Attempt& attempt, std::string_view event_type,
                    const std::string& backend_id, const Json& payload) {
  if (attempt.changed_order) {
    upsert_online_order(db, *attempt.changed_order);
  } else {
    queue_order_change(db, event_type, backend_id, payload, attempt.failure);
  }
}

}  // namespace

Json update_online_order_status(const AppState& state, const UpdateOrderStatusInput& input) {
  // An order number that is not cached fails here, before anything is sent or queued.
  const auto backend_id = resolve_order_backend_id(state, input.order_id);
  const auto expected = input.expected_status ? input.expected_status : input.current_status;
  auto db = db::open_db(state.db_path);
  const auto body = Json::object({{"expectedStoreId", read_device_store_id(db)},
                                  {"status", input.status},
                                  {"merchantNotes", input.merchant_notes},
                                  {"expectedStatus", expected},
                                  {"currentStatus", expected}});

  // These steps bypass try_to_send, so a failed request goes straight to the caller and the cache
  // is not touched.
  if (is_one_of(input.status, {"ACCEPTED", "PREPARING", "READY", "HANDED_OVER", "COMPLETED"})) {
    auto order = send_status_change(state, backend_id, body);
    store_online_orders(state, {order});
    return order;
  }

  const auto attempt = try_to_send([&] { return send_status_change(state, backend_id, body); });
  auto transaction = db.begin_immediate();
  // Has to run before record_attempt, whose upsert keeps the later stage. With READY (5) cached
  // and CUSTOMER_REVIEW (1) confirmed, the stored rank is 1 by the time the reply is compared;
  // without this line READY would win.
  write_pending_status(db, input.order_id, input.status);  // also lets a confirmed change move the order back
  record_attempt(db, attempt, kStatusEvent, backend_id, body);
  transaction.commit();
  return attempt.changed_order.value_or(Json::object({{"id", backend_id},
                                                      {"orderNumber", input.order_id},
                                                      {"status", input.status},
                                                      {"syncState", kPendingUpload}}));
}

Json adjust_online_order_item(const AppState& state, const AdjustOrderItemInput& input) {
  const auto backend_id = resolve_order_backend_id(state, input.order_id);
  const auto attempt = try_to_send([&] {
    return send_item_change(state, backend_id, input.order_item_id, input.fulfilled_quantity, input.reason);
  });

  auto payload = to_json(input);
  // The queue rows already name the order by backend_id; the keys that remain are the ones
  // replay_item reads.
  payload.erase("orderId");
  auto db = db::open_db(state.db_path);
  auto transaction = db.begin_immediate();
  // No pending status is written for an item, so an unsent change leaves the cached order as it
  // was.
  record_attempt(db, attempt, kItemEvent, backend_id, payload);
  transaction.commit();
  return attempt.changed_order.value_or(Json::object({{"id", backend_id}, {"syncState", kPendingUpload}}));
}

}  // namespace pos::orders
