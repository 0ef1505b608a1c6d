/*
 * Reads and sets the stock figure of one product in one store. An update runs all its checks
 * first, then writes the inventory row and a queued mutation in one immediate transaction, so
 * neither is kept without the other. The answer is read back through get_inventory after the
 * commit. The quantity is an absolute figure, not a difference, both in the table and in the
 * queued payload.
 */
#include "sales/inventory.h"

#include <algorithm>

#include "catalog/store.h"
#include "journal/mutations.h"
#include "pricing/product_details.h"

namespace pos::sales {
namespace {

// Both ends are allowed: 0 and 2147483647 pass, -1 and 2147483648 do not.
bool is_supported_quantity(std::int64_t quantity) {
  return quantity >= 0 && quantity <= INT32_MAX;
}

// The join yields a row only if the current session's merchant is also the merchant of store_id,
// so a foreign store and a missing session end in the same refusal.
void check_may_adjust(db::Connection& db, std::string_view store_id) {
  auto member = db.query(
      "SELECT a.membership_kind,a.permissions_json FROM store_settings s JOIN auth_session a USING(merchant_id) "
      "WHERE a.id='current' AND s.store_id=?1",
      store_id);
  require(member.next(), "Inventory store does not match the signed-in merchant.");
  // Missing permissions count as an empty list, which leaves only an OWNER able to adjust.
  const auto permissions = from_json_text<std::vector<std::string>>(member.optional_text(1).value_or("[]"));
  require(member.optional_text(0) == "OWNER" || std::ranges::count(permissions, "inventory") > 0,
          "You do not have permission to adjust inventory.");
}

void set_inventory(db::Connection& db, const InventoryUpdateInput& input) {
  // A null ?4 means that no threshold was given: a new row starts at 0, while an existing row
  // keeps its own. Setting 5 with threshold 2 and then 0 without one leaves quantity 0 and
  // threshold 2.
  db.run(
      "INSERT INTO inventory(product_id,store_id,quantity,low_stock_threshold,updated_at,local_id,sync_status) "
      "VALUES(?1,?2,?3,COALESCE(?4,0),CURRENT_TIMESTAMP,?1,'PENDING') "
      "ON CONFLICT(product_id,store_id) DO UPDATE SET quantity=excluded.quantity,"
      "low_stock_threshold=COALESCE(?4,low_stock_threshold),updated_at=CURRENT_TIMESTAMP,sync_status='PENDING'",
      input.product_id, input.store_id, input.quantity, input.low_stock_threshold);
}

void queue_adjustment(db::Connection& db, const InventoryUpdateInput& input) {
  auto payload = to_json(input);
  payload.set("type", "SET");
  payload.set("reason", "Desktop absolute base-stock adjustment");
  journal::insert_sync_mutation(db, {.entity_type = "INVENTORY_ADJUSTMENT",
                                     .action = "ADJUST_STOCK",
                                     .payload = std::move(payload),
                                     .entity_id = input.product_id});
}

}  // namespace

std::optional<InventoryLevel> get_inventory(const AppState& state, const std::string& product_id,
                                            const std::string& store_id) {
  auto db = db::open_db(state.db_path);
  auto row = db.query(
      "SELECT quantity,low_stock_threshold,updated_at FROM inventory WHERE product_id=?1 AND store_id=?2",
      product_id, store_id);
  // A product without a row gives no level at all, which is not the same as a level of zero.
  if (!row.next()) return std::nullopt;
  return InventoryLevel{product_id, store_id, row.integer(0), row.integer(1), row.optional_text(2)};
}

InventoryLevel update_local_inventory(const AppState& state, const InventoryUpdateInput& input) {
  auto db = db::open_db(state.db_path);
  require(!catalog::read_pharmacy_store_id(db),
          "Pharmacy stock must be changed through online batch receiving or reconciliation.");
  // An absent threshold is checked as 0 and so passes; set_inventory still receives it as null.
  require(
      is_supported_quantity(input.quantity) && is_supported_quantity(input.low_stock_threshold.value_or(0)),
      "Stock and threshold must be supported non-negative base quantities.");
  check_may_adjust(db, input.store_id);
  const auto details = pricing::read_product_details(db, input.product_id);
  // Any value but null counts as configured, so even an empty stockUnitConfig object is refused.
  require(
      details["stockUnitConfig"].is_null() && details["retailPackagingConfig"].is_null(),
      "Configured stock requires version-verified online inventory adjustment. Use merchant inventory management.");

  auto transaction = db.begin_immediate();
  set_inventory(db, input);
  queue_adjustment(db, input);
  transaction.commit();
  return required(get_inventory(state, input.product_id, input.store_id), "Inventory update did not persist");
}

}  // namespace pos::sales
