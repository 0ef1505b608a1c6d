#include "journal/sale_ledger.h"

#include "base/time.h"
#include "db/device.h"

namespace pos::journal {
namespace {

std::optional<std::string> store_of_sale(db::Connection& db, const pricing::CompleteSaleInput& input) {
  auto store = db.find_non_null<std::string>("SELECT store_id FROM registers WHERE id=?1", input.register_id);
  return store ? store : db::current_store_id(db, db::ensure_device_id(db));
}

}  // namespace

std::optional<std::string> read_sale_intent_hash(db::Connection& db, std::string_view request_id) {
  return db.find<std::string>("SELECT input_hash FROM pos_activation_intents WHERE request_id=?1",
                              request_id);
}

bool has_sale_intent(db::Connection& db, const std::optional<std::string>& request_id) {
  return request_id && read_sale_intent_hash(db, *request_id);
}

// A sale under the id is on its way to a coordinator, or stored.
constexpr std::string_view kWithCoordinator =
    "EXISTS(SELECT 1 FROM mesh_attempt WHERE request_id=?1) OR EXISTS(SELECT 1 FROM sales WHERE id=?1)";

void insert_sale_intent(db::Connection& db, std::string_view request_id, std::string_view input_hash) {
  const auto user = db.value<std::string>("SELECT user_id FROM auth_session WHERE id='current'");
  // One statement, so that an attempt stored meanwhile under the earlier input cannot be overtaken.
  const auto bound = db.run(
      "INSERT INTO pos_activation_intents(request_id,input_hash,completed_at,origin_user_id) VALUES(?1,?2,?3,?4) "
      "ON CONFLICT(request_id) DO UPDATE SET input_hash=excluded.input_hash,completed_at=excluded.completed_at,"
      "origin_user_id=excluded.origin_user_id WHERE NOT(" +
          std::string(kWithCoordinator) + ")",
      request_id, input_hash, unix_millis(now()) / 1000, user);
  require(bound == 1, "IDEMPOTENCY_KEY_CONFLICT");
}

void restore_sale_intent(db::Connection& db, std::string_view request_id, std::string_view input_hash,
                         std::string_view origin_user_id, std::int64_t completed_at) {
  db.run(
      "INSERT INTO pos_activation_intents(request_id,input_hash,completed_at,origin_user_id) VALUES(?1,?2,?3,?4) "
      "ON CONFLICT(request_id) DO NOTHING",
      request_id, input_hash, completed_at, origin_user_id);
}

bool may_be_with_coordinator(db::Connection& db, std::string_view request_id) {
  return db.value<bool>("SELECT " + std::string(kWithCoordinator), request_id);
}

void withdraw_sale_intent(db::Connection& db, std::string_view request_id) {
  db.run(
      "DELETE FROM pos_activation_intents WHERE request_id=?1 AND NOT EXISTS(SELECT 1 FROM sales WHERE id=?1)",
      request_id);
}

Json cloud_sale_document(Json input, std::string_view sale_id, const Json& store_id) {
  if (auto* items = input.find("items")) pricing::prune_items_for_cloud(*items);
  input.set("idempotencyKey", sale_id);
  input.set("storeId", store_id);
  for (const auto* total : {"discountTotal", "taxAmount"}) input.set(total, input["totals"][total]);
  return input;
}

void record_sale_receipt(db::Connection& db, const pricing::SaleReply& reply) {
  const auto& sale_id = reply.result.sale_id;
  auto intent =
      db.query("SELECT completed_at,origin_user_id FROM pos_activation_intents WHERE request_id=?1", sale_id);
  if (!intent.next()) return;

  const auto envelope = Json::object({
      {"completedAt", intent.integer(0)},
      {"originUserId", intent.text(1)},
      {"requestId", sale_id},
      {"sale", cloud_sale_document(to_json(reply.input), sale_id, store_of_sale(db, reply.input))},
  });
  db.run("INSERT INTO pos_activation_receipts(request_id,envelope_json) VALUES(?1,?2) ON CONFLICT DO NOTHING",
         sale_id, envelope.dump());
}

std::optional<std::string> synced_sale_server_id(db::Connection& db, std::string_view sale_id) {
  return db.find_non_null<std::string>("SELECT server_id FROM sales WHERE id=?1 AND sync_state='SYNCED'",
                                       sale_id);
}

}  // namespace pos::journal
