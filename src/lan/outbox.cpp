#include "lan/outbox.h"

#include <algorithm>

#include "activity/delivery/refused_sale.h"
#include "activity/delivery/sale_gate.h"
#include "api/request.h"
#include "auth/tokens.h"
#include "base/time.h"
#include "coordinator/cloud_receipt.h"
#include "journal/sale_ledger.h"
#include "lan/binding.h"
#include "lan/sale_sessions.h"
#include "lan/stock_refresh.h"

namespace pos::lan {
namespace {

using namespace std::chrono_literals;

// A sale of another counter that the cloud will take once that counter's cashier activity has reached it.
constexpr std::string_view kWaiting = "WAITING";

struct WaitingSale {
  std::string id;
  Json canonical;
  std::string device_id;
};

std::vector<WaitingSale> read_waiting_sales(db::Connection& db) {
  std::vector<WaitingSale> sales;
  for (
      const auto& row : db.query(
          "SELECT o.request_id,o.sale_json,r.device_id FROM coordinator_outbox o JOIN coordinator_requests r "
          "USING(request_id) LEFT JOIN lan_cloud_state c USING(request_id) WHERE o.acknowledged=0 AND "
          "COALESCE(c.state,'')<>'CONFLICT' ORDER BY COALESCE(c.state,'')='WAITING',o.rowid LIMIT 20")) {
    sales.push_back({row.text(0), row.parsed_json(1), row.text(2)});
  }
  return sales;
}

void record_cloud_state(db::Connection& db, const std::string& id, std::string_view state,
                        const std::optional<std::string>& error) {
  db.run("INSERT OR REPLACE INTO lan_cloud_state(request_id,state,last_error) VALUES(?1,?2,?3)", id, state,
         error);
}

// None when the sale waits for its counter's cashier activity: it is sent again in the next pass, and by
// then that counter may have booked it itself, which the cloud answers under the same key.
std::optional<Json> post_sale(const AppState& app, db::Connection& db, const WaitingSale& sale, bool is_own,
                              const Json& body) {
  try {
    return api::post_json(app, "/merchant/pos/sales", auth::read_access_token(app), body);
  } catch (const api::ApiError& failure) {
    // This counter's receipt worker sends the sale again in a session of its own, which the next pass takes.
    const bool moves_session =
        is_own && activity::refused_for_closed_activity(failure, body) &&
        db.has_row("SELECT 1 FROM pos_activation_receipts WHERE request_id=?1", sale.id);
    if (moves_session || (!is_own && activity::awaits_sale_activity(failure, body))) {
      record_cloud_state(db, sale.id, kWaiting, failure.what());
      return std::nullopt;
    }
    record_cloud_state(db, sale.id, failure.refuses_document() ? "CONFLICT" : "FAILED", failure.what());
    throw;
  }
}

void check_allocations(db::Connection& db, const std::string& id, const Json& body, const Json& receipt) {
  require(body["items"].is_array(), "Missing sale items");
  if (coordinator::allocations_match(body["items"], receipt["items"])) return;
  const std::string text = "Backend batch allocations could not be verified";
  record_cloud_state(db, id, "CONFLICT", text);
  throw Error(text);
}

void record_upload(db::Connection& db, const std::string& id, const std::string& server_id) {
  auto transaction = db.begin_immediate();
  db.run("UPDATE coordinator_outbox SET acknowledged=1 WHERE request_id=?1", id);
  mark_stock_dirty(db);
  record_cloud_state(db, id, "SYNCED", std::nullopt);
  db.run("UPDATE sales SET sync_state='SYNCED',sync_status='SYNCED',server_id=?1 WHERE id=?2", server_id, id);
  transaction.commit();
}

// This counter's receipt worker may have sent its own sale in another session, or under a number of its own,
// since the cloud had booked another sale under its number: the sale goes as that receipt now stands. Gives
// the cashier who made the sale, as the receipt names them; null without one.
Json follow_own_receipt(db::Connection& db, const std::string& id, Json& body) {
  const auto envelope =
      db.find<std::string>("SELECT envelope_json FROM pos_activation_receipts WHERE request_id=?1", id);
  if (!envelope) return Json();
  Json receipt;
  try {
    receipt = Json::parse(*envelope);
  } catch (const JsonError&) {
    return Json();  // The receipt worker sets it aside; the sale goes as confirmed.
  }
  for (const auto* key : {"activitySessionId", "idempotencyKey"})
    if (receipt["sale"][key].is_string()) body.set(key, receipt["sale"][key]);
  return receipt["originUserId"];
}

void upload_sale(const AppState& app, db::Connection& db, const LanConfig& config, const WaitingSale& sale) {
  Json body = journal::cloud_sale_document(sale.canonical["reply"]["input"], sale.id, config.scope.store_id);
  // The activity behind another counter's sale lies on that counter, whose receipt worker delivers it.
  const bool is_own = sale.device_id == config.device_id;
  const auto cashier = is_own ? follow_own_receipt(db, sale.id, body) : Json();
  if (const auto moved = is_own ? std::nullopt : moved_sale_session(db, sale.id))
    body.set("activitySessionId", *moved);
  if (is_own) activity::ensure_sale_activity_delivered(app, body);
  auto answer = post_sale(app, db, sale, is_own, body);
  if (!answer) return;
  // A counter put back sold it under a number the cloud had booked another sale under. It goes once more
  // under the number of its own that its counter's receipt worker sends it under too, so it is booked once.
  const auto is_another_sales = [&](const Json& receipt) {
    return coordinator::is_booking_of_another_sale(body, receipt) ||
           (is_own && coordinator::is_booking_in_another_cart(db, body, cashier, receipt));
  };
  if (body["idempotencyKey"] == Json(sale.id) && is_another_sales(*answer)) {
    body.set("idempotencyKey", coordinator::own_number_of(body));
    answer = post_sale(app, db, sale, is_own, body);
    if (!answer) return;
  }
  const Json& receipt = *answer;
  // Kept aside for the owner; it holds up neither the later sales nor the stock refreshes.
  if (is_another_sales(receipt))
    return record_cloud_state(db, sale.id, "CONFLICT", std::string(journal::kAnotherSalesBooking));
  check_allocations(db, sale.id, body, receipt);
  const auto server_id = required(coordinator::cloud_sale_id(receipt), "Backend did not confirm sale ID");
  if (is_own) activity::acknowledge_sale_activity(app, body, server_id);
  record_upload(db, sale.id, server_id);
}

// A coordinator of the version before set a sale of another counter aside for good when the cloud had not yet
// had that counter's activity. Such a sale is only waiting.
void take_back_early_conflicts(db::Connection& db, const LanConfig& config) {
  db.run(
      "UPDATE lan_cloud_state SET state=?1 WHERE state='CONFLICT' AND last_error LIKE 'API error 409:%cashier "
      "activity%' AND request_id IN (SELECT request_id FROM coordinator_outbox JOIN coordinator_requests "
      "USING(request_id) WHERE acknowledged=0 AND device_id<>?2)",
      kWaiting, config.device_id);
}

void send_outbox(const AppState& app, const std::stop_token& stop) {
  auto db = db::open_db(app.db_path);
  const auto config = required(read_lan_config(db), "Coordinator disabled");
  check_lan_access(db, config);
  require(config.is_host(), "Coordinator disabled");
  take_back_early_conflicts(db, config);
  for (const auto& sale : read_waiting_sales(db)) {
    if (stop.stop_requested()) return;
    upload_sale(app, db, config, sale);
  }
  if (!has_sales_to_upload(db) && stock_needs_refresh(db)) refresh_lan_stock(app, db, config, stop);
}

}  // namespace

void coordinator_outbox_loop(const AppState& app, const std::stop_token& stop) {
  for (auto wait = 5s; worker_wait(wait, stop);) {
    try {
      send_outbox(app, stop);
      wait = 45s;
    } catch (const std::exception&) {
      wait = std::min(2 * wait, 300s);
    }
  }
}

}  // namespace pos::lan
