/*
 * Imports the products and then the stock from the cloud, and remembers in device flags that this
 * was done. Both public functions take the import lock and then rely on pull_catalog_seed, which
 * refreshes the bootstrap and runs pull_pages once for each of the two modules. A failure midway
 * leaves the pages already committed in place. The seed flag is set after both modules have
 * finished, so an interrupted first import starts again from the first page, and its upserts
 * overwrite the rows already there.
 */
#include "catalog/pull.h"

#include "auth/tokens.h"
#include "catalog/bootstrap.h"
#include "catalog/products.h"
#include "db/device.h"

namespace pos::catalog {
namespace {

constexpr int kCatalogPageSize = 1000;
constexpr std::string_view kSeedFlagPrefix = "catalog_seed_complete_v1:";
constexpr std::string_view kRepairFlagPrefix = "product_price_repair_v1:";

using Cursor = std::optional<std::string>;

// The caller must keep the returned lock in a named variable for the whole import, since dropping
// it releases the mutex at once. The mutex is not recursive, so pull_catalog_seed must not take it
// again.
std::unique_lock<std::mutex> try_catalog_import_lock() {
  static std::mutex catalog_import_lock;
  std::unique_lock lock(catalog_import_lock, std::try_to_lock);
  require(lock.owns_lock(), "Catalog import is already running. Retry shortly.");
  return lock;
}

std::optional<std::string> catalog_seed_flag_key(db::Connection& db) {
  // Merchant m1 and store s1 give "catalog_seed_complete_v1:m1:s1". The store bound to this device
  // goes before the one whose settings were synced last. If neither is found, joining with NULL
  // makes the whole key NULL, and the result is none, as it is without a current session.
  return db.find_non_null<std::string>(R"(
      SELECT ?1 || merchant_id || ':' || COALESCE(
          (SELECT store_id FROM device_sync_state
           WHERE device_id=(SELECT value FROM device_metadata WHERE key='deviceId')),
          (SELECT store_id FROM store_settings ORDER BY synced_at DESC LIMIT 1))
      FROM auth_session WHERE id='current')",
                                       kSeedFlagPrefix);
}

bool has_device_flag(db::Connection& db, std::string_view key) {
  return db::read_device_setting(db, key) == "1";
}

void set_device_flag(db::Connection& db, std::string_view key) {
  db::write_device_setting(db, key, "1");
}

// pull_pages picks between the two write_row overloads by the row type of its page. The product
// columns have no deleted flag, so it is derived here from the status or the presence of an
// archive time.
void write_row(db::Connection& db, const SeedProduct& product) {
  upsert_product(db, product,
                 {.deleted = product.columns.status == "ARCHIVED" || product.columns.archived_at});
}

// Product p1 in store s1 gets the server id "p1:s1". The empty revision also clears a deleted mark
// that the row had.
void write_row(db::Connection& db, const SeedInventory& stock) {
  upsert_inventory(db, stock, stock.product_id + ":" + stock.store_id, {});
}

// What differs between the two pulls: the key in sync_state, the message for a cursor that stands
// still, and the request path for a given cursor.
struct Module {
  std::string_view name;
  std::string_view stalled;
  std::function<std::string(const Cursor&)> path;
};

// Returns the number of rows written.
template <class Page>
std::int64_t pull_pages(const AppState& state, db::Connection& db, std::string& token, const Module& module) {
  std::int64_t written = 0;
  for (Cursor cursor;;) {
    // The page is fetched before the transaction begins, so the database is not locked for writing
    // while the network is awaited.
    const auto page = auth::get_json_with_token_refresh<Page>(state, module.path(cursor), token);
    // A page that promises more but brings no cursor, or the same one again, would make the loop
    // ask for the same data without end. It is refused before any of its rows are written.
    require(!page.has_more || (page.next_cursor && page.next_cursor != cursor), module.stalled);

    auto transaction = db.begin_immediate();
    for (const auto& row : page.rows) write_row(db, row);
    // Saved in the same transaction as the rows, so the recorded progress never runs ahead of
    // them. The loop itself does not resume from it; was_seeded_before_flags reads a NULL cursor
    // as a finished module.
    db.run(R"(
        INSERT INTO sync_state(module,cursor,last_server_time,last_synced_at) VALUES(?1,?2,?3,CURRENT_TIMESTAMP)
        ON CONFLICT(module) DO UPDATE SET cursor=?2, last_server_time=?3, last_synced_at=CURRENT_TIMESTAMP)",
           module.name, page.next_cursor, page.server_time);
    transaction.commit();

    written += std::ssize(page.rows);
    if (!page.has_more) return written;
    cursor = page.next_cursor;
  }
}

CatalogPullResult pull_catalog_seed(const AppState& state) {
  const auto guard = db::enter_maintenance_gate();
  auto token = auth::read_access_token(state);
  // Has to come before the seed key and the store id are read, because both are looked up in local
  // tables.
  pull_pos_bootstrap(state, token);
  auto db = db::open_db(state.db_path);
  const auto seed_key =
      required(catalog_seed_flag_key(db), "Merchant/store bootstrap is missing. Sign in online again.");
  const auto store_id =
      db.value<std::string>("SELECT store_id FROM store_settings ORDER BY synced_at DESC LIMIT 1");

  const Module products{"catalog", "Catalog seed cursor did not advance.", [&](const Cursor& cursor) {
                          return catalog_seed_path(store_id, kCatalogPageSize, cursor);
                        }};
  const Module inventory{"inventory", "Inventory seed cursor did not advance.",
                         [&](const Cursor& cursor) { return inventory_refresh_path(store_id, cursor); }};
  CatalogPullResult result;
  result.products = pull_pages<CatalogSeed>(state, db, token, products);
  result.inventory = pull_pages<InventoryRefresh>(state, db, token, inventory);
  result.pending_outbox = db.value<std::int64_t>(
      "SELECT COUNT(*) FROM sync_outbox WHERE status IN ('QUEUED','PENDING_SYNC','FAILED')");
  set_device_flag(db, seed_key);
  return result;
}

// Earlier versions set no flag. Their cursors name no store, so they count only until some store has one.
bool was_seeded_before_flags(db::Connection& db) {
  // The count is 2 only when both modules have reached their end; the catalogue alone gives 1.
  // GLOB takes the underscores of the prefix literally, whereas LIKE would let each stand for any
  // character.
  return db.value<bool>(R"(
      SELECT COUNT(*)=2 AND NOT EXISTS(SELECT 1 FROM device_metadata WHERE key GLOB ?1 || '*')
      FROM sync_state WHERE module IN ('catalog','inventory') AND cursor IS NULL AND last_synced_at IS NOT NULL)",
                        kSeedFlagPrefix);
}

bool has_zero_priced_product(db::Connection& db) {
  return db.has_row(R"(SELECT 1 FROM products
                       WHERE effective_price=0 AND regular_price>0 AND status='ACTIVE' AND COALESCE(deleted,0)=0)");
}

}  // namespace

CatalogPullResult pull_catalog(const AppState& state) {
  const auto lock = try_catalog_import_lock();
  return pull_catalog_seed(state);
}

void ensure_catalog_seeded(const AppState& state) {
  const auto lock = try_catalog_import_lock();
  auto db = db::open_db(state.db_path);
  const auto seed_key = catalog_seed_flag_key(db);
  // Must precede the check below, which then finds the adopted flag and spares a full import.
  if (seed_key && was_seeded_before_flags(db)) set_device_flag(db, *seed_key);
  if (!seed_key || !has_device_flag(db, *seed_key)) {
    pull_catalog_seed(state);
    return;
  }
  const auto repair_key = std::string(kRepairFlagPrefix) + *seed_key;
  // With no zero price found the repair flag stays unset, so a later call looks again.
  if (has_device_flag(db, repair_key) || !has_zero_priced_product(db)) return;
  pull_catalog_seed(state);
  // Set once the pull has succeeded, even if some prices are still zero; otherwise each later call
  // would import everything again. A pull that throws leaves it unset and is tried anew.
  set_device_flag(db, repair_key);
}

}  // namespace pos::catalog
