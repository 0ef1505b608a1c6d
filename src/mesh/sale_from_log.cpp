#include "mesh/sale_from_log.h"

#include "activity/event_log.h"
#include "base/debug_log.h"
#include "journal/sale_ledger.h"
#include "sales/sale_store.h"

namespace pos::mesh {
namespace {

// The cloud takes a sale only with the activity of its cart, which went with the database here: the sale goes
// up without it, rather than never.
void send_without_lost_activity(db::Connection& db, const pricing::SaleReply& reply) {
  if (activity::find_session_owner(db, reply.input.activity_session_id)) return;
  const auto& id = reply.result.sale_id;
  auto envelope = Json::parse(
      db.value<std::string>("SELECT envelope_json FROM pos_activation_receipts WHERE request_id=?1", id));
  envelope.mutable_member("sale").erase("activitySessionId");
  db.run("UPDATE pos_activation_receipts SET envelope_json=?2 WHERE request_id=?1", id, envelope.dump());
}

bool is_lost_here(db::Connection& db, const std::string& request_id) {
  return !journal::has_sale_intent(db, request_id) &&
         !db.has_row("SELECT 1 FROM sales WHERE id=?1", request_id);
}

bool store_again(MeshHandle& engine, const std::string& request_id) {
  auto db = db::open_db(engine.app.db_path);
  if (!is_lost_here(db, request_id)) return false;
  // When the log took it, which is as near as anything here comes to when it was sold.
  const auto stored = engine.request_engine([request_id](auto& state, auto&) -> std::optional<Json> {
    auto row = state.store.query(
        "SELECT sale_json,CAST(strftime('%s',created_at) AS INTEGER) FROM coordinator_outbox "
        "JOIN coordinator_requests USING(request_id) WHERE request_id=?1",
        request_id);
    if (!row.next()) return std::nullopt;
    return Json::object({{"canonical", Json::parse(row.text(0))}, {"at", row.integer(1)}});
  });
  if (!stored) return false;
  const auto& canonical = (*stored)["canonical"];
  const auto reply = from_json<pricing::SaleReply>(canonical["reply"]);
  const auto cashier = canonical["originUserId"].as_string();
  if (reply.result.sale_id != request_id || !cashier) return false;

  auto transaction = db.begin_immediate();
  if (!is_lost_here(db, request_id)) return false;
  journal::restore_sale_intent(db, request_id, reply.input_hash, *cashier,
                               (*stored)["at"].as_int().value_or(0));
  sales::record_completed_sale(db, reply);
  send_without_lost_activity(db, reply);
  transaction.commit();
  return true;
}

}  // namespace

// One that cannot be stored again, such as one whose cart's activity here contradicts it, is named as lost.
bool take_sale_back_from_log(MeshHandle& engine, const std::string& request_id) {
  try {
    return store_again(engine, request_id);
  } catch (const std::exception& failure) {
    write_debug_entry("mesh.sale_from_log.error",
                      Json::object({{"requestId", request_id}, {"error", failure.what()}}));
    return false;
  }
}

}  // namespace pos::mesh
