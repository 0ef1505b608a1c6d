/*
 * Keeps the local SQLite rows of products and stock in step with the cloud, and reads back what a
 * cart needs. Both upserts overwrite the plain columns and mark the row SYNCED. A product's
 * details take another path: product_details_of picks them from the cloud's JSON, and
 * merged_details_text reads the stored ones, merges in memory and gives back the text to write.
 * That is a read followed by a write, so a caller that needs them as one step must hold a
 * transaction around the call.
 */
#include "catalog/products.h"

namespace pos::catalog {
namespace {

constexpr std::size_t kMaxCartProducts = 200;

// A cloud member that is neither listed here nor "thumbnail" is dropped by product_details_of and
// never reaches details_json by that way.
constexpr std::string_view kDetailKeys[] = {"attributes",    "brand",
                                            "costPrice",     "companyName",
                                            "manufacturer",  "formulationName",
                                            "piecesPerPack", "priceBasis",
                                            "unitPrice",     "stockUnitConfig",
                                            "articleId",     "article",
                                            "variantKey",    "retailPackagingConfig",
                                            "imageUrl"};

// The merge goes one level deep. Stored {"brand":"A","attributes":{"x":1}} with incoming
// {"attributes":{"y":2}} gives {"brand":"A","attributes":{"y":2}}: brand stays, but attributes is
// replaced whole. Leaving a member out therefore does not remove it.
std::string merged_details_text(db::Connection& db, std::string_view product_id, const Json& details) {
  auto stored = db.find_non_null<Json>("SELECT details_json FROM products WHERE id=?1", product_id);
  if (!stored || !stored->is_object()) return details.dump();
  for (const auto& [key, value] : details.members()) stored->set(key, value);
  return stored->dump();
}

}  // namespace

void upsert_product(db::Connection& db, const SeedProduct& product, CloudRevision revision) {
  const auto& row = product.columns;
  // An absent sale price is stored as NULL, which lets readers fall back to the effective price
  // with COALESCE; a present one is stored even when it is 0.
  const auto sale_price = row.sale_price ? std::optional(row.sale_price->amount) : std::nullopt;
  // The numbered parameters serve both the insert and the update, so a new column must be added to
  // both lists and to the arguments in the same position. Without a version a new row starts at 0,
  // while an existing row at version 7 stays at 7. The id is bound once and is also the server_id.
  db.run(R"(
      INSERT INTO products(id,store_id,category_id,category_name,name,sku,barcode,regular_price,sale_price,
                           effective_price,status,available_to_customers,archived_at,updated_at,details_json,
                           server_id,server_version,sync_status,deleted)
      VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?1,COALESCE(?16,0),'SYNCED',?17)
      ON CONFLICT(id) DO UPDATE
      SET store_id=?2, category_id=?3, category_name=?4, name=?5, sku=?6, barcode=?7, regular_price=?8,
          sale_price=?9, effective_price=?10, status=?11, available_to_customers=?12, archived_at=?13,
          updated_at=?14, details_json=?15, server_id=?1, server_version=COALESCE(?16,server_version),
          sync_status='SYNCED', deleted=?17)",
         row.id, row.store_id, row.category_id, row.category_name, row.name, row.sku, row.barcode,
         row.regular_price.amount, sale_price, row.effective_price.amount, row.status,
         row.available_to_customers, row.archived_at, row.updated_at,
         merged_details_text(db, row.id, product.details), revision.version, revision.deleted);
}

void upsert_inventory(db::Connection& db, const SeedInventory& stock, std::string_view server_id,
                      CloudRevision revision) {
  // The conflict key is the pair of product and store, so a product can hold a figure in each of
  // several stores. The quantity replaces the stored one and is not added to it: 5 stored and 3
  // incoming leaves 3.
  db.run(R"(
      INSERT INTO inventory(product_id,store_id,quantity,low_stock_threshold,updated_at,server_id,
                            server_version,sync_status,deleted)
      VALUES(?1,?2,?3,?4,?5,?6,COALESCE(?7,0),'SYNCED',?8)
      ON CONFLICT(product_id,store_id) DO UPDATE
      SET quantity=?3, low_stock_threshold=?4, updated_at=?5, server_id=?6,
          server_version=COALESCE(?7,server_version), sync_status='SYNCED', deleted=?8)",
         stock.product_id, stock.store_id, stock.quantity, stock.low_stock_threshold, stock.updated_at,
         server_id, revision.version, revision.deleted);
}

Json product_details_of(const Json& product) {
  auto details = Json::object();
  for (const auto key : kDetailKeys) {
    if (const auto* value = product.find(key)) details.set(key, *value);
  }
  // Set after the loop, so a thumbnail wins over an "imageUrl" that the product also carries.
  if (const auto* thumbnail = product.find("thumbnail")) details.set("imageUrl", *thumbnail);
  return details;
}

void merge_product_details(db::Connection& db, std::string_view product_id, const Json& patch) {
  db.run("UPDATE products SET details_json=?1 WHERE id=?2",
         merged_details_text(db, product_id, product_details_of(patch)), product_id);
}

Json cart_product_metadata(const AppState& state, const std::vector<std::string>& ids) {
  // The ids travel as one JSON array, which keeps the statement the same for any number of them.
  // Repeated ids yield one row, and no order is promised, so a caller has to match by productId.
  constexpr std::string_view kProducts = R"(
      SELECT id, COALESCE(details_json,'null'), COALESCE(sale_price,effective_price), effective_price
      FROM products WHERE id IN (SELECT value FROM json_each(?1)))";
  require(ids.size() <= kMaxCartProducts, "Too many cart products");
  auto db = db::open_db(state.db_path);
  auto products = Json::array();
  for (const auto& row : db.query(kProducts, to_json_text(ids))) {
    products.push_back(Json::object({{"productId", row.text(0)},
                                     {"details", Json::try_parse(row.text(1))},
                                     {"salePrice", row.real(2)},
                                     {"effectivePrice", row.real(3)}}));
  }
  return products;
}

std::int64_t local_product_count(const AppState& state) {
  // A product without stock is counted too, and a NULL in deleted counts as not deleted.
  return db::open_db(state.db_path)
      .value<std::int64_t>(
          "SELECT COUNT(*) FROM products WHERE status='ACTIVE' AND archived_at IS NULL AND COALESCE(deleted,0)=0");
}

}  // namespace pos::catalog
