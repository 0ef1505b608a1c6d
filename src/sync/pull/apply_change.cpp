/*
 * Turns one entry of the cloud's feed into writes on the local tables. Change first reads the
 * envelope, with fallbacks for members that may sit in several places, and apply_cloud_change then
 * picks the writer by entity type. A product is merged with its stored row and receipt settings
 * keep the stored settings text, while a category is overwritten whole. Nothing here opens a
 * transaction, and a refused value throws, so the caller must hold the transaction that undoes the
 * writes before it.
 */
#include "sync/pull/apply_change.h"

#include <algorithm>
#include <cmath>

#include "activity/amounts.h"
#include "base/text.h"
#include "catalog/batches.h"
#include "catalog/bootstrap.h"
#include "catalog/products.h"
#include "db/device.h"
#include "orders/cache.h"

namespace pos::sync {
namespace {

// Takes the first candidate that is a JSON string and passes over numbers and nulls. An empty
// string counts as found, so it does not fall through to the next candidate.
std::optional<std::string> first_text(std::initializer_list<Json> candidates) {
  const auto* found = std::ranges::find_if(candidates, &Json::is_string);
  return found == candidates.end() ? std::nullopt : found->as_string();
}

struct Change {
  // A version that cannot be read falls back to serverVersion and then to 0. Either the deleted
  // flag or one of the two actions is enough to mark a deletion. An entry without a payload member
  // serves as its own payload.
  explicit Change(const Json& change)
      : id(first_text({change["entityId"], change["serverId"], change["id"]}).value_or("")),
        version(json_value_as_i64(change["version"])
                    .value_or(json_value_as_i64(change["serverVersion"]).value_or(0))),
        deleted(change["deleted"] == true || is_one_of(change["action"].text(), {"DELETED", "ARCHIVED"})),
        payload(change.contains("payload") ? change["payload"] : change),
        store_id(first_text({payload["storeId"], change["storeId"]})),
        updated_at(change["updatedAt"].as_string()) {}

  catalog::CloudRevision revision() const { return {version, deleted}; }
  const char* default_status() const { return deleted ? "ARCHIVED" : "ACTIVE"; }

  std::string id;
  std::int64_t version;
  bool deleted;
  // Refers into the JSON given to the constructor, which must outlive this object. It also has to
  // stay declared above store_id: members are initialised in the order of declaration, and
  // store_id reads the payload.
  const Json& payload;
  std::optional<std::string> store_id;
  std::optional<std::string> updated_at;
};

// Under the cloud's names for its members; null when the product is new.
Json read_stored_product(db::Connection& db, const std::string& id) {
  auto row = db.query(R"(
      SELECT store_id AS storeId, category_id AS categoryId, category_name AS categoryName, name, sku, barcode,
             regular_price AS regularPrice, sale_price AS salePrice, effective_price AS effectivePrice, status,
             available_to_customers AS availableToCustomers, archived_at AS archivedAt, updated_at AS updatedAt
      FROM products WHERE id=?1)",
                      id);
  if (!row.next()) return {};
  auto product = row.to_object();
  // SQLite gives back 1 or 0, while the cloud sends true or false. With a boolean here,
  // apply_product can compare either source with true.
  product.set("availableToCustomers", product["availableToCustomers"] == 1);
  return product;
}

// None when the member is absent or null.
std::optional<catalog::PriceText> read_price(const Json& product, const std::string& key) {
  // Absent and null look the same in the result, so a caller to whom the difference matters must
  // ask contains() first, as apply_prices does for the sale price.
  const auto& value = product[key];
  if (value.is_null()) return std::nullopt;
  const auto amount = activity::decimal_of(value);
  require(amount && std::isfinite(*amount) && *amount >= 0, "Invalid product " + key);
  return catalog::PriceText{*amount};
}

// A price that the change does not mention stays; the effective one follows the other two unless it is given.
void apply_prices(catalog::ProductColumns& row, const Json& payload, const Json& stored) {
  const auto stored_price = [&](const char* key) {
    return catalog::PriceText{stored[key].as_double().value_or(0)};
  };
  // A null regular price counts as not given and keeps the stored one; a new product without one
  // gets 0.
  row.regular_price = read_price(payload, "regularPrice").value_or(stored_price("regularPrice"));
  // Here null has a meaning of its own: it ends the sale. Only a payload without the member keeps
  // the stored sale price.
  if (payload.contains("salePrice")) {
    row.sale_price = read_price(payload, "salePrice");
  } else if (!stored["salePrice"].is_null()) {
    row.sale_price = stored_price("salePrice");
  }
  // Asks whether a price was sent, not whether it differs. With 12, 8 and an effective 7 stored, a
  // payload that repeats regularPrice 12 sets the effective price back to 8; one with only a name
  // leaves it at 7.
  const bool repriced = payload.contains("regularPrice") || payload.contains("salePrice");
  row.effective_price =
      read_price(payload, "effectivePrice")
          .value_or(repriced ? row.sale_price.value_or(row.regular_price) : stored_price("effectivePrice"));
}

void apply_product(db::Connection& db, const Change& change) {
  const auto& payload = change.payload;
  const auto stored = read_stored_product(db, change.id);
  // A change without a name is not the whole product, so what it leaves out stays as it is.
  const bool partial = !payload["name"].is_string();
  // Goes by presence, not by value: a barcode sent as null is cleared even by a partial change,
  // while one left out keeps its stored value. In a change with a name, what is left out reads as
  // null and is cleared.
  const auto member = [&](const char* key) -> const Json& {
    return partial && !payload.contains(key) ? stored[key] : payload[key];
  };

  // A deletion does not look at the stored status, or a product stored as HIDDEN would stay HIDDEN
  // instead of becoming ARCHIVED. The name falls back to the stored one and then to "Product", so
  // a partial change for an unknown id still gives a row with a name.
  catalog::ProductColumns row{.id = change.id,
                              .store_id = member("storeId").as_string(),
                              .category_id = member("categoryId").as_string(),
                              .category_name = member("categoryName").as_string(),
                              .name = first_text({payload["name"], stored["name"]}).value_or("Product"),
                              .sku = member("sku").as_string(),
                              .barcode = member("barcode").as_string(),
                              .status = (change.deleted ? payload["status"] : member("status"))
                                            .as_string()
                                            .value_or(change.default_status()),
                              .available_to_customers = member("availableToCustomers") == true,
                              .archived_at = member("archivedAt").as_string(),
                              .updated_at = member("updatedAt").as_string()};
  // Prices follow their own rule, even in a change with a name: those left out keep their stored
  // values, unlike the sku or the barcode.
  apply_prices(row, payload, stored);
  catalog::upsert_product(db, {row, catalog::product_details_of(payload)}, change.revision());
}

void apply_category(db::Connection& db, const Change& change) {
  const auto& payload = change.payload;
  // There is no merge with the stored row: a change without parentId clears the parent, and one
  // without a name sets "Category". The cloud's id serves as both the local id and server_id.
  db.run(R"(
      INSERT INTO categories(id,parent_id,name,status,sort_order,updated_at,server_id,server_version,
                             sync_status,deleted)
      VALUES(?1,?2,?3,?4,?5,?6,?1,?7,'SYNCED',?8)
      ON CONFLICT(id) DO UPDATE
      SET parent_id=?2, name=?3, status=?4, sort_order=?5, updated_at=?6, server_id=?1, server_version=?7,
          sync_status='SYNCED', deleted=?8)",
         change.id, payload["parentId"].as_string(), payload["name"].as_string().value_or("Category"),
         payload["status"].as_string().value_or(change.default_status()),
         payload["sortOrder"].as_int().value_or(0), payload["updatedAt"].as_string(), change.version,
         change.deleted);
}

void apply_inventory(db::Connection& db, const Change& change) {
  const auto& payload = change.payload;
  const catalog::SeedInventory stock{.product_id = payload["productId"].as_string().value_or(change.id),
                                     .store_id = change.store_id.value_or(""),
                                     .quantity = payload["quantity"].as_int().value_or(0),
                                     .low_stock_threshold = payload["lowStockThreshold"].as_int().value_or(0),
                                     .updated_at = payload["updatedAt"].as_string()};
  require(!stock.store_id.empty(), "Inventory change is missing store scope");
  catalog::upsert_inventory(db, stock, change.id, change.revision());
}

void apply_receipt_settings(db::Connection& db, const Change& change) {
  const auto& payload = change.payload;
  // A change that names no store belongs to the one this device is bound to, and to
  // "default-store" when there is none.
  const auto store_id =
      change.store_id ? change.store_id : db::current_store_id(db, db::ensure_device_id(db));
  // Left empty when the payload has no settings, which makes the COALESCE in the statement keep
  // the stored text, or write '{}' for a new row. The receipt part is replaced each time.
  const auto settings =
      payload.contains("settings") ? std::optional(payload["settings"].dump()) : std::nullopt;
  // The receipt may come nested beside the settings or be the payload itself, as in
  // {"footer":"Bye"}.
  const auto& receipt = payload.contains("receipt") ? payload["receipt"] : payload;
  db.run(R"(
      INSERT INTO store_settings(store_id,settings_json,receipt_json,updated_at,synced_at,server_version)
      VALUES(?1,COALESCE(?2,'{}'),?3,?4,CURRENT_TIMESTAMP,?5)
      ON CONFLICT(store_id) DO UPDATE
      SET settings_json=COALESCE(?2,settings_json), receipt_json=?3, updated_at=?4, synced_at=CURRENT_TIMESTAMP,
          server_version=?5)",
         store_id.value_or("default-store"), settings, receipt.dump(), payload["updatedAt"].as_string(),
         change.version);
}

void apply_order(db::Connection& db, const Change& change) {
  // A copy, because the members missing from the payload are filled in below and the caller's JSON
  // is const.
  auto order = change.payload;
  if (change.deleted) {
    const auto order_id = first_text({order["id"], order["orderId"]}).value_or(change.id);
    return orders::mark_order_cancelled(db, order_id, order["updatedAt"].as_string());
  }
  // Fills in only what is absent; an id that is present but null stays null.
  if (order.is_object() && !order.contains("id")) order.set("id", change.id);
  if (order.is_object() && !order.contains("updatedAt")) order.set("updatedAt", change.updated_at);
  orders::upsert_online_order(db, std::move(order));
}

}  // namespace

void apply_cloud_change(db::Connection& db, const Json& cloud_change) {
  // Compared exactly, so "product" in lower case matches no branch and writes nothing.
  const auto& type = cloud_change["entityType"].text();
  const Change change(cloud_change);
  if (type == "PRODUCT") {
    apply_product(db, change);
  } else if (type == "CATEGORY") {
    apply_category(db, change);
  } else if (type == "REGISTER") {
    catalog::upsert_register(db, change.id, change.store_id, change.payload, change.revision());
  } else if (type == "INVENTORY") {
    apply_inventory(db, change);
  } else if (type == "INVENTORY_BATCH") {
    catalog::upsert_inventory_batch(db, change.payload, change.version);
  } else if (type == "RECEIPT_SETTINGS") {
    apply_receipt_settings(db, change);
  } else if (type == "ONLINE_ORDER" || type == "ORDER") {
    apply_order(db, change);
  }
}

std::optional<std::int64_t> json_value_as_i64(const Json& value) {
  // "7" and 7 both give 7, while "7.0", 7.5 and "9223372036854775808", one above the largest
  // value, give none. The caller decides what none means: a change's version falls back to 0, the
  // batch seed stops with an error.
  return value.is_string() ? parse_int(value.text()) : value.as_int();
}

}  // namespace pos::sync
