/*
 * Turns the cloud's JSON into seed records and builds the request paths for their pages. A product
 * is read twice from the same object, once for its columns and once for the details that
 * products.cpp selects.
 */
#include "catalog/seed_records.h"

#include <cmath>

#include "api/url.h"
#include "base/text.h"
#include "catalog/products.h"

namespace pos::catalog {
namespace {

constexpr int kInventoryPageSize = 2500;

// Store id and cursor are percent-encoded, so an "&" or "=" inside a cursor cannot split the
// query.
std::string page_query(std::string_view store_id, int limit, const std::optional<std::string>& cursor) {
  const auto query = "?storeId=" + api::percent_encode_bytes(store_id) + "&limit=" + std::to_string(limit);
  return cursor ? query + "&cursor=" + api::percent_encode_bytes(*cursor) : query;
}

}  // namespace

PriceText PriceText::from_json(const Json& value) {
  const auto text = pos::from_json<std::string>(value);
  if (text.empty()) return {};
  const auto amount = parse_double(text);
  // "12.50" gives 12.5 and the empty text has already returned 0. A text such as "abc" throws,
  // which stops the import before the page is written.
  if (!amount || !std::isfinite(*amount)) {
    throw JsonError("invalid value: string " + value.dump() + ", expected a decimal price");
  }
  return {*amount};
}

SeedProduct SeedProduct::from_json(const Json& value) {
  if (!value.is_object()) throw invalid_type(value, "struct SeedProduct");
  return {pos::from_json<ProductColumns>(value), product_details_of(value)};
}

std::string catalog_seed_path(std::string_view store_id, int limit,
                              const std::optional<std::string>& cursor) {
  return "/merchant/desktop/catalog/seed" + page_query(store_id, limit, cursor);
}

std::string inventory_refresh_path(std::string_view store_id, const std::optional<std::string>& cursor) {
  return "/merchant/desktop/inventory/refresh" + page_query(store_id, kInventoryPageSize, cursor);
}

}  // namespace pos::catalog
