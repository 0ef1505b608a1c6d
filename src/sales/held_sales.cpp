/*
 * Parks carts in the held_sales table and brings them back, keeping the table, the runtime record
 * and the activity log in step. A transition runs in one immediate transaction: it refuses while a
 * sale is pending or the caller's revision is old, lets one helper change the table, and rebuilds
 * the record's list from it. Rows are never deleted here; a status other than HELD takes a cart
 * off the list. A refusal throws before the commit, so the helpers may write first and check
 * later.
 */
#include "sales/held_sales.h"

#include "activity/cart_events.h"
#include "activity/left_behind.h"
#include "base/uuid.h"
#include "journal/pending_attempt.h"
#include "journal/runtime_record.h"
#include "sales/runtime_state.h"

namespace pos::sales {
namespace {

void insert_held_sale(db::Connection& db, std::string_view id, const std::optional<std::string>& note,
                      const Json& cart) {
  db.run("INSERT INTO held_sales(id,note,payload_json) VALUES(?1,?2,?3)", id, note, cart.dump());
}

// Until its first transition, the record's own list is the true one.
void move_held_carts_into_table(db::Connection& db, const Json& record) {
  // Sets aside the rows the record doesn't know, then puts its own carts in as HELD. With p and q
  // in the table and q and r in the record, p ends as LEGACY, and q and r as HELD.
  db.run("UPDATE held_sales SET status='LEGACY' WHERE status='HELD'");
  for (const auto& cart : record["heldSales"].items()) {
    db.run(
        "INSERT INTO held_sales(id,note,payload_json) VALUES(?1,?2,?3) "
        "ON CONFLICT(id) DO UPDATE SET payload_json=excluded.payload_json,status='HELD'",
        required(cart["id"].as_string(), "Held sale ID is missing"), cart["note"].as_string(), cart.dump());
  }
}

// Ends the cart's wait with `status`, and returns it.
Json take_held_cart(db::Connection& db, std::string_view id, std::string_view status) {
  // Only a HELD row is found, so a cart that was already resumed or deleted can't be taken a
  // second time.
  auto cart = required(db.find<Json>("SELECT payload_json FROM held_sales WHERE id=?1 AND status='HELD'", id),
                       "Held sale is no longer available.");
  db.run("UPDATE held_sales SET status=?2 WHERE id=?1", id, status);
  return cart;
}

// Logging may move the cart into another activity session, as when a colleague resumes it. Callers
// that keep the cart must therefore store it after this call.
void log_held_cart(db::Connection& db, const Json& record, Json& cart, std::string_view action,
                   std::string_view without_register) {
  if (!cart["activitySessionId"].is_string()) return;
  const auto register_id = required(record["registerSession"]["registerId"].as_string(), without_register);
  activity::record_held_sale_activity(db, cart, register_id, action);
}

void hold(db::Connection& db, Json& record, const std::string& id, Json cart) {
  require(!id.empty() && cart["id"] == id, "Invalid held sale ID");
  const auto& current = record["currentSale"];
  // The cart comes from the page and may be old. Parking it when it differs from the record would
  // lose the lines scanned since, as the current sale is emptied below.
  require(cart["attemptId"] == current["attemptId"] && cart["items"] == current["items"],
          "Cart changed before holding. Try again.");
  require(journal::has_lines(cart), "Add items before holding a sale.");
  // Has to come before the HOLD event, so that the event falls into the session the cart has after
  // its recovery.
  if (activity::is_left_behind(db, cart["activitySessionId"].as_string()))
    log_held_cart(db, record, cart, "RECOVER", "Open the register before holding a sale.");
  activity::record_cart_event(db, cart, "HOLD");
  // An id that is already in the table makes this insert fail, so a parked cart is never
  // overwritten, and the HOLD event is rolled back too.
  insert_held_sale(db, id, cart["note"].as_string(), cart);
  record.set("currentSale", new_empty_cart());
}

void resume(db::Connection& db, Json& record, const std::string& id) {
  auto cart = take_held_cart(db, id, "RESUMED");
  journal::check_cart_shape(cart);
  // The resumed cart replaces the current one, whose unsold lines would be lost.
  require(!journal::has_unsold_lines(db, record["currentSale"]),
          "Complete or hold the current sale before resuming another sale.");
  log_held_cart(db, record, cart, "RESUME", "Open the register before resuming a held sale.");
  // With a new attempt id, a copy of the cart from before it was parked no longer passes the
  // comparison in hold.
  cart.set("attemptId", new_uuid());
  cart.set("recoveryPending", false);
  record.set("currentSale", std::move(cart));
}

void abandon(db::Connection& db, const Json& record, Json cart) {
  log_held_cart(db, record, cart, "ABANDON", "Open the counter before clearing held sales.");
}

void clear(db::Connection& db, const Json& record) {
  // Read before the update, which leaves no HELD rows to log.
  const auto carts = list_held_sale_payloads(db);
  for (const auto& cart : carts.items()) abandon(db, record, cart);
  db.run("UPDATE held_sales SET status='DELETED' WHERE status='HELD'");
}

}  // namespace

Json apply_held_sale_action(const AppState& state, const std::string& action, const std::string& id,
                            const Json& payload, std::uint64_t expected_revision) {
  const auto lease = db::enter_maintenance_gate();
  auto db = db::open_db(state.db_path);
  auto transaction = db.begin_immediate();
  require(!journal::read_mesh_attempt(db), "Verify the pending sale before changing held sales.");
  auto record = required(journal::read_runtime_state_entry(db, journal::kCurrentRecord),
                         "Counter state is not ready. Reopen the counter and try again.");
  journal::check_record_shape(record);

  const auto transition = Json::object({{"action", action}, {"id", id}, {"fromRevision", expected_revision}});
  // A repeat must be recognised before the revision check, which would refuse it. If HOLD took
  // revision 7 to 8 and the answer was lost, the same call from 7 gets the record at 8.
  if (record["heldTransition"] == transition) return record;
  require_revision(record, expected_revision);
  if (record["heldLifecycle"] != true) move_held_carts_into_table(db, record);

  if (action == "HOLD") {
    hold(db, record, id, payload);
  } else if (action == "RESUME") {
    resume(db, record, id);
  } else if (action == "DELETE") {
    abandon(db, record, take_held_cart(db, id, "DELETED"));
  } else {
    require(action == "CLEAR", "Unsupported held sale action");
    clear(db, record);
  }

  record.set("heldSales", list_held_sale_payloads(db));
  record.set("heldLifecycle", true);
  record.set("recoveryRevision", expected_revision + 1);
  record.set("heldTransition", transition);
  journal::write_runtime_state_entry(db, journal::kCurrentRecord, record);
  transaction.commit();
  return record;
}

std::string hold_sale(const AppState& state, const std::string& note, const Json& payload) {
  journal::check_cart_shape(payload);
  auto db = db::open_db(state.db_path);
  auto id = new_uuid();
  // The record doesn't list this cart yet. A first transition sets it aside as LEGACY; a later one
  // takes it into the list.
  insert_held_sale(db, id, note, payload);
  return id;
}

Json list_held_sales(const AppState& state) {
  auto db = db::open_db(state.db_path);
  auto held = Json::array();
  for (const auto& row :
       db.query("SELECT id,note,payload_json,created_at FROM held_sales WHERE status='HELD' "
                "ORDER BY created_at DESC LIMIT 25")) {
    // A payload that can't be parsed is listed without its content instead of failing the whole
    // list.
    held.push_back(Json::object({{"id", row.text(0)},
                                 {"note", row.optional_text(1)},
                                 {"payload", Json::try_parse(row.text(2))},
                                 {"createdAt", row.text(3)}}));
  }
  return held;
}

}  // namespace pos::sales
