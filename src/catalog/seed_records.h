// The pages in which the cloud sends the catalogue and the stock.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/record.h"

namespace pos::catalog {

// A decimal text in major units. The empty text is 0; any other that is not a finite number is refused,
// because its product would otherwise sell for nothing.
struct PriceText {
  double amount = 0;

  static PriceText from_json(const Json& value);
};

struct ProductColumns {
  std::string id;
  std::optional<std::string> store_id;
  std::optional<std::string> category_id;
  std::optional<std::string> category_name;
  std::string name;
  std::optional<std::string> sku;
  std::optional<std::string> barcode;
  PriceText regular_price;
  std::optional<PriceText> sale_price;
  PriceText effective_price;
  std::string status;
  bool available_to_customers = false;
  std::optional<std::string> archived_at;
  std::optional<std::string> updated_at;

  static constexpr auto json() {
    using R = ProductColumns;
    return record("SeedProduct", field("id", &R::id), field("storeId", &R::store_id),
                  field("categoryId", &R::category_id), field("categoryName", &R::category_name),
                  field("name", &R::name), field("sku", &R::sku), field("barcode", &R::barcode),
                  field("regularPrice", &R::regular_price), field("salePrice", &R::sale_price),
                  field("effectivePrice", &R::effective_price), field("status", &R::status),
                  field("availableToCustomers", &R::available_to_customers),
                  field("archivedAt", &R::archived_at), field("updatedAt", &R::updated_at));
  }
};

struct SeedProduct {
  ProductColumns columns;
  Json details;  // the members that have no column of their own

  static SeedProduct from_json(const Json& value);
};

struct SeedInventory {
  std::string product_id;
  std::string store_id;
  std::int64_t quantity = 0;
  std::int64_t low_stock_threshold = 0;
  std::optional<std::string> updated_at;

  static constexpr auto json() {
    using R = SeedInventory;
    return record("SeedInventory", field("productId", &R::product_id), field("storeId", &R::store_id),
                  field("quantity", &R::quantity), field("lowStockThreshold", &R::low_stock_threshold),
                  field("updatedAt", &R::updated_at));
  }
};

template <class Row>
struct SeedPage {
  std::string server_time;
  std::optional<std::string> next_cursor;
  bool has_more = false;
  std::vector<Row> rows;

  static constexpr auto page_record(std::string_view name, std::string_view rows_key) {
    return record(name, field("serverTime", &SeedPage::server_time),
                  field("nextCursor", &SeedPage::next_cursor), field("hasMore", &SeedPage::has_more),
                  field(rows_key, &SeedPage::rows));
  }
};

struct CatalogSeed : SeedPage<SeedProduct> {
  static constexpr auto json() { return page_record("CatalogSeed", "products"); }
};

struct InventoryRefresh : SeedPage<SeedInventory> {
  static constexpr auto json() { return page_record("InventoryRefresh", "inventory"); }
};

// The paths of their pages; no cursor asks for the first.
std::string catalog_seed_path(std::string_view store_id, int limit, const std::optional<std::string>& cursor);
std::string inventory_refresh_path(std::string_view store_id, const std::optional<std::string>& cursor);

}  // namespace pos::catalog
