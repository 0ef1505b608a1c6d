#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/record.h"
#include "db/app_state.h"

namespace pos::catalog {

struct ProductSearchResult {
  std::string id;
  std::string name;
  std::optional<std::string> sku;
  std::optional<std::string> barcode;
  double unit_price = 0;
  double retail_price = 0;
  double sale_price = 0;
  std::int64_t stock = 0;  // in a store that keeps batches, only what can be sold
  Json pharmacy;
  Json details;

  static constexpr auto json() {
    using R = ProductSearchResult;
    return record("ProductSearchResult", field("id", &R::id), field("name", &R::name), field("sku", &R::sku),
                  field("barcode", &R::barcode), field("unitPrice", &R::unit_price),
                  field("retailPrice", &R::retail_price), field("salePrice", &R::sale_price),
                  field("stock", &R::stock), field("pharmacy", &R::pharmacy), field("details", &R::details));
  }
};

// Active products by name, from local data alone: those with exactly this barcode or SKU, or else those
// that hold the query in their name or codes (in a pharmacy, also in their generic name or maker).
std::vector<ProductSearchResult> search_products(const AppState& state, const std::string& query,
                                                 std::optional<std::uint64_t> limit);

}  // namespace pos::catalog
