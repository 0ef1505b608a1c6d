/*
 * Reads and writes the counter's single working record, and merges it with what other tables know
 * better. A pending sale's recovery overrides the stored cart on both paths, and held carts come
 * from held_sales once the held lifecycle is on. A write must carry the stored revision, and
 * checks, merges and stores within one immediate transaction.
 */
#include "sales/runtime_state.h"

#include "base/uuid.h"
#include "journal/pending_attempt.h"
#include "journal/runtime_record.h"

namespace pos::sales {
namespace {

using journal::kCurrentRecord;

// The recovery record is as old as the sale's first submission; these keys may have moved on since.
Json with_later_keys(Json recovery, const Json& stored) {
  // A key that the stored record lacks keeps the recovery's value.
  for (const auto* key :
       {"activeScreen", "recoveryRevision", "heldLifecycle", "heldSales", "heldTransition"}) {
    if (stored.contains(key)) recovery.set(key, stored[key]);
  }
  return recovery;
}

// Does nothing until the stored record has heldLifecycle set to true. From then on the page's own
// held list is ignored and built anew from the table.
void carry_over_held_state(db::Connection& db, const Json& stored, Json& record) {
  if (stored["heldLifecycle"] != true) return;
  record.set("heldLifecycle", true);
  record.set("heldSales", list_held_sale_payloads(db));
  record.set("heldTransition", stored["heldTransition"]);
}

}  // namespace

Json read_runtime_state(const AppState& state) {
  auto db = db::open_db(state.db_path);
  const auto snapshot = db.begin();
  auto recovery = journal::build_sale_recovery(db);
  auto stored = journal::read_runtime_state_entry(db, kCurrentRecord);
  // The recovery is returned even when no record is stored; the empty Json then has no later keys
  // to add.
  if (recovery) return with_later_keys(std::move(*recovery), stored.value_or(Json()));
  if (!stored) return {};

  journal::check_record_shape(*stored);
  auto& cart = stored->mutable_member("currentSale");
  // No sale is pending at this point, so a flag left from an earlier one must not survive.
  cart.set("recoveryPending", false);
  // A cart that was already sold is swapped for one with a new attemptId, so it cannot be offered
  // for sale again. The change is only in the answer; nothing is written.
  if (journal::was_sold(db, cart)) cart = new_empty_cart();
  return *stored;
}

void write_runtime_state(const AppState& state, RuntimeStateInput input) {
  auto& record = input.payload;
  journal::check_record_shape(record);
  // Entered before the database is opened and held until the function returns.
  const auto lease = db::enter_maintenance_gate();
  auto db = db::open_db(state.db_path);
  auto transaction = db.begin_immediate();
  // The first record is stored whatever its revision. After that, a page at revision 3 is refused
  // when the stored record is at 4.
  if (const auto stored = journal::read_runtime_state_entry(db, kCurrentRecord)) {
    require_revision(*stored, journal::revision_of(record));
    carry_over_held_state(db, *stored, record);
  }
  if (const auto recovery = journal::build_sale_recovery(db))
    record.set("currentSale", (*recovery)["currentSale"]);
  journal::write_runtime_state_entry(db, kCurrentRecord, record);
  transaction.commit();
}

void require_revision(const Json& record, std::uint64_t expected_revision) {
  require(journal::revision_of(record) == expected_revision,
          "Counter state changed. Reopen the counter before trying again.");
}

Json new_empty_cart() {
  return Json::object({{"attemptId", new_uuid()},
                       {"items", Json::array()},
                       {"paymentMethod", "CASH"},
                       {"cashReceived", ""},
                       {"paymentReference", ""},
                       {"discount", nullptr}});
}

// The payload's own createdAt goes before the column, and id settles ties so that the order stays
// stable.
Json list_held_sale_payloads(db::Connection& db) {
  return db.values<Json>(
      "SELECT payload_json FROM held_sales WHERE status='HELD' "
      "ORDER BY COALESCE(json_extract(payload_json,'$.createdAt'),created_at) DESC,id");
}

}  // namespace pos::sales
