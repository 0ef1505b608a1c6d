/*
 * Opens, closes and sums up register sessions in the local database. Opening checks the register
 * and readies the coordinator link before it writes the session, the device's binding and the
 * opening event in one transaction. Closing records its event and updates the session row in one
 * transaction too. Both refuse while a mesh attempt is pending. The close summary only reads,
 * taking its sales and refunds from a single snapshot.
 */
#include "sales/registers.h"

#include "activity/register_events.h"
#include "base/debug_log.h"
#include "base/uuid.h"
#include "db/device.h"
#include "journal/pending_attempt.h"
#include "refunds/refunded.h"
#include "sales/coordinator_link.h"

namespace pos::sales {
namespace {

void log_stage(std::string_view stage, const Stopwatch& started) {
  write_debug_entry("register.stage", Json::object({{"stage", stage}, {"durationMs", started.elapsed_ms()}}));
}

void insert_session(db::Connection& db, const RegisterSessionRecord& session, std::string_view device_id) {
  db.run(
      "INSERT INTO register_sessions(id,register_id,register_name,cashier,opening_cash,note,opened_at,device_id,"
      "sync_state) VALUES(?1,?2,?3,?4,?5,?6,?7,?8,'PENDING_UPLOAD')",
      session.id, session.register_id, session.register_name, session.cashier, session.opening_cash,
      session.note, session.opened_at, device_id);
}

// A device has one row, so opening a session replaces the register and session it was bound to. If
// the registers table gives no store for the register, the store already on the row is kept.
void bind_device_to_session(db::Connection& db, const RegisterSessionRecord& session,
                            std::string_view device_id) {
  db.run(
      "INSERT INTO device_sync_state(device_id,register_id,register_name,session_id,store_id) "
      "VALUES(?1,?2,?3,?4,(SELECT store_id FROM registers WHERE id=?2)) "
      "ON CONFLICT(device_id) DO UPDATE SET register_id=excluded.register_id,register_name=excluded.register_name,"
      "session_id=excluded.session_id,store_id=COALESCE(excluded.store_id,store_id),updated_at=CURRENT_TIMESTAMP",
      device_id, session.register_id, session.register_name, session.id);
}

// Returns a reference for the caller to add to. A method that is not named here, such as BANK, is
// counted as card, so the four figures together still make up total_sales.
double& sales_by_method(RegisterCloseSummary& summary, std::string_view method) {
  if (method == "CASH") return summary.cash_sales;
  if (method == "CREDIT") return summary.credit_sales;
  if (method == "EASYPAISA") return summary.easypaisa_sales;
  return summary.card_sales;
}

}  // namespace

std::vector<RegisterRecord> list_registers(const AppState& state) {
  auto db = db::open_db(state.db_path);
  std::vector<RegisterRecord> registers;
  for (const auto& row :
       db.query("SELECT id,store_id,name,status,device_id,current_session_id,updated_at FROM registers "
                "WHERE deleted=0 AND status<>'DISABLED' ORDER BY name")) {
    registers.push_back({row.text(0), row.optional_text(1), row.text(2), row.text(3), row.optional_text(4),
                         row.optional_text(5), row.optional_text(6)});
  }
  return registers;
}

RegisterSessionRecord open_register_session(const AppState& state, const OpenRegisterInput& input) {
  const Stopwatch started;
  // Only an absent id is refused here; an empty one goes on to the later checks.
  const auto register_id =
      required(input.register_id, "Select a synced backend register before opening POS.");
  RegisterSessionRecord session{input, new_uuid(), rfc3339(now())};
  auto db = db::open_db(state.db_path);
  const auto device_id = db::ensure_device_id(db);
  // Every link is asked, not just the active one, before anything is prepared or written.
  for (const auto* link : coordinator_links()) link->check_register(db, register_id);
  require(!journal::read_mesh_attempt(db),
          "Verify the pending sale before opening another register session.");

  // Preparing the link may need the cloud, so it is done before begin_immediate takes the write
  // lock; otherwise other writers would wait for it.
  const Stopwatch preparing;
  active_coordinator_link(db).prepare_register(state, register_id);
  log_stage("counter_ready", preparing);

  // If one of the three steps throws, nothing is committed, and the device stays bound to its
  // earlier session.
  auto transaction = db.begin_immediate();
  insert_session(db, session, device_id);
  bind_device_to_session(db, session, device_id);
  activity::record_register_opening(db, session.id, register_id, input.opening_cash);
  transaction.commit();
  log_stage("saved_locally", started);
  return session;
}

void close_register_session(const AppState& state, const CloseRegisterInput& input) {
  auto db = db::open_db(state.db_path);
  // The write lock is taken before the check, so no other connection can add a pending attempt
  // between the check and the update.
  auto transaction = db.begin_immediate();
  require(!journal::read_mesh_attempt(db), "Verify the pending sale before closing this register session.");
  const auto register_id =
      required(db.find_non_null<std::string>("SELECT register_id FROM register_sessions WHERE id=?1",
                                             input.session_id),
               "Register session not found.");
  // Must come before the UPDATE, which compares nothing itself: a repeated close with different
  // cash has to fail before it could overwrite the first count.
  activity::record_register_closing(db, input.session_id, register_id, input.closing_cash,
                                    input.expected_cash);
  // Without a closing note, the note from the opening stays.
  db.run(
      "UPDATE register_sessions SET status='CLOSED',closing_cash=?1,expected_cash=?2,variance=?3,"
      "note=COALESCE(?4,note),closed_at=CURRENT_TIMESTAMP,sync_state='PENDING_UPLOAD' WHERE id=?5",
      input.closing_cash, input.expected_cash, input.variance, input.note, input.session_id);
  transaction.commit();
}

RegisterCloseSummary register_close_summary(const AppState& state,
                                            const std::optional<std::string>& session_id,
                                            double opening_cash) {
  auto db = db::open_db(state.db_path);
  // Keeps the queries below on one state of the database, so a sale or refund stored meanwhile
  // cannot show up in only some of the figures.
  const auto snapshot = db.begin();
  // An empty text stands for all sessions in each query below.
  const auto session = session_id.value_or("");
  // Two texts, since one condition for both cases could not use the index.
  const std::string in_session = session.empty() ? "?1=''" : "session_id=?1";

  RegisterCloseSummary summary;
  for (const auto& sale :
       db.query("SELECT payment_method,grand_total,discount_total FROM sales WHERE status='COMPLETED' AND " +
                    in_session,
                session)) {
    sales_by_method(summary, sale.text(0)) += sale.real(1);
    summary.total_sales += sale.real(1);
    summary.discounts += sale.real(2);
    ++summary.transaction_count;
  }
  // A refund is counted with the session of its sale, whichever session paid it out. total() gives
  // 0.0 when there are no rows, where sum() would give NULL.
  summary.refunds = db.value<double>(
      "SELECT total(total_amount) FROM returns_refunds "
      "WHERE ?1='' OR sale_id IN (SELECT id FROM sales WHERE session_id=?1)",
      session);
  // Only cash moves the drawer: a float of 100, cash sales of 45 and cash refunds of 9 give 136.
  // Cash refunds can belong to another session than the sale, so this is not summary.refunds with
  // a filter.
  summary.expected_cash = opening_cash + summary.cash_sales - refunds::cash_refund_total(db, session);
  return summary;
}

}  // namespace pos::sales
