/*
 * Finds products in the local database and completes each hit with its details and, in a pharmacy,
 * its batch stock. search_products normalises the query and hands it to find_matches, which tries
 * the exact codes before the slower text scan. The SQL is put together from the constant fragments
 * below, while the user's text is only ever bound as a parameter. The fragments share one
 * numbering: ?1 is the limit, ?2 the code or pattern, ?3 the pharmacy's store and ?4 the rough
 * pattern for the details.
 */
#include "catalog/search.h"

#include <fmt/core.h>

#include "api/url.h"
#include "base/text.h"
#include "catalog/batches.h"
#include "catalog/store.h"

namespace pos::catalog {
namespace {

constexpr std::uint64_t kDefaultLimit = 25;
constexpr std::uint64_t kMaxLimit = 200;

using Results = std::vector<ProductSearchResult>;

// The filter of active products and the lower-cased codes are spelt as in their indexes, which is what
// lets SQLite use those.
constexpr std::string_view kSearch = R"(
    SELECT p.id, p.name, p.sku, p.barcode, p.effective_price, p.regular_price,
           COALESCE(p.sale_price,p.effective_price), COALESCE(i.quantity,0)
    FROM products p {}
    LEFT JOIN inventory i ON i.product_id=p.id AND (i.store_id=p.store_id OR p.store_id IS NULL)
    WHERE p.status='ACTIVE' AND p.archived_at IS NULL AND COALESCE(p.deleted,0)=0 AND ({})
    ORDER BY p.name, p.rowid LIMIT ?1)";

// Left to itself SQLite walks the plain index of names, and so reads every product's row.
constexpr std::string_view kScanningText = "INDEXED BY idx_products_active_text";
// Applies to the outer table alone: its rows are still reached by rowid, and the subqueries of
// kHasCode remain free to use the indexes on the codes.
constexpr std::string_view kByRowId = "NOT INDEXED";

// Each half can use its own index, which a single OR over both might not. A product whose barcode
// and SKU are equal still appears once, because IN ignores duplicates. The text bound to ?2 must
// already be in lower case.
constexpr std::string_view kHasCode = R"(
    p.rowid IN (SELECT rowid FROM products WHERE lower(COALESCE(barcode,''))=?2
                UNION ALL SELECT rowid FROM products WHERE lower(COALESCE(sku,''))=?2))";

constexpr std::string_view kHoldsText = "p.name LIKE ?2 OR p.sku LIKE ?2 OR p.barcode LIKE ?2";

// The path test admits members at the top level and directly inside "attributes", but none nested
// deeper. Details that are not valid JSON are walked as an empty object, so one bad row cannot
// fail the whole search.
constexpr std::string_view kDetailsHoldText = R"(
    (p.store_id=?3 OR p.store_id IS NULL) AND p.details_json LIKE ?4 AND EXISTS(
        SELECT 1 FROM json_tree(IIF(json_valid(p.details_json), p.details_json, '{}'))
        WHERE key IN ('formulationName','genericName','manufacturer','companyName')
          AND path IN ('$','$.attributes') AND type='text' AND value LIKE ?2))";

// The limit must be the first argument, as ?1. The selected columns fill ProductSearchResult in
// the order of its fields, so a change to either order must be made in both.
Results select(db::Connection& db, std::string_view access, std::string_view condition,
               const auto&... arguments) {
  Results results;
  for (const auto& row : db.query(fmt::format(kSearch, access, condition), arguments...)) {
    results.push_back({row.text(0), row.text(1), row.optional_text(2), row.optional_text(3), row.real(4),
                       row.real(5), row.real(6), row.integer(7)});
  }
  return results;
}

// A pattern that matches a JSON text wherever the given one matches a value in it, however that is escaped.
// It spares almost every product the walk through its details.
std::string pattern_for_json_text(std::string pattern) {
  const auto is_plain = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' '; };
  std::ranges::replace_if(pattern, std::not_fn(is_plain), '%');
  return pattern;
}

Results find_matches(db::Connection& db, const std::string& text,
                     const std::optional<std::string>& pharmacy_store_id, std::uint64_t limit) {
  // An empty query lists the first products by name, up to the limit.
  if (text.empty()) return select(db, kScanningText, "TRUE", limit);
  // An exact hit ends the search, so scanning the code 123 does not also bring up a product whose
  // barcode is 91234.
  if (auto exact = select(db, kByRowId, kHasCode, limit, text); !exact.empty()) return exact;
  const auto pattern = "%" + text + "%";
  if (!pharmacy_store_id) return select(db, kScanningText, kHoldsText, limit, pattern);
  // The '{}' inside kDetailsHoldText survives the formatting because it arrives as an argument and
  // not as part of the format text.
  return select(db, kScanningText, fmt::format("{} OR {}", kHoldsText, kDetailsHoldText), limit, pattern,
                pharmacy_store_id, pattern_for_json_text(pattern));
}

Json read_details(db::Connection& db, const std::string& product_id,
                  const std::optional<std::string>& origin) {
  // A category that is deleted, unknown or blank in name gives way to the name stored with the
  // product; if that is blank too, the name is none.
  const auto row = db.row(R"(
      SELECT COALESCE(p.details_json,'{}'), COALESCE(NULLIF(TRIM(c.name),''), NULLIF(TRIM(p.category_name),'')),
             p.category_id
      FROM products p LEFT JOIN categories c ON c.id=p.category_id AND COALESCE(c.deleted,0)=0
      WHERE p.id=?1)",
                          product_id);
  auto details = row.parsed_json(0);
  if (!details.is_object()) details = Json::object();
  details.set("categoryName", row.optional_text(1));
  details.set("categoryId", row.optional_text(2));
  // An image path that starts with a slash is relative to the API server and gets its origin in
  // front; other texts stay as they are.
  if (const auto& image = details["imageUrl"].text(); origin && image.starts_with('/'))
    details.set("imageUrl", *origin + image);
  return details;
}

}  // namespace

Results search_products(const AppState& state, const std::string& query, std::optional<std::uint64_t> limit) {
  // No limit gives 25, 0 is raised to 1 and 500 is cut to 200.
  const auto count = std::clamp<std::uint64_t>(limit.value_or(kDefaultLimit), 1, kMaxLimit);
  auto db = db::open_db(state.db_path);
  const auto pharmacy_store_id = read_pharmacy_store_id(db);

  // SQLite folds only ASCII letters, so a name with another capital is found only as it is written.
  const auto folded = unicode_lower(trim(query));
  // For "ÉCLAIR" the first text is "éclair" and this one "Éclair", which finds a name stored with
  // the capital É. For a purely ASCII query both are equal, and the second search is skipped.
  const auto as_typed = ascii_lower(trim(query));
  auto results = find_matches(db, folded, pharmacy_store_id, count);
  if (results.empty() && as_typed != folded) results = find_matches(db, as_typed, pharmacy_store_id, count);

  const auto origin = api::url_origin(state.api_base_url);
  for (auto& product : results) {
    product.details = read_details(db, product.id, origin);
    if (!pharmacy_store_id) continue;
    product.pharmacy = pharmacy_availability(db, *pharmacy_store_id, product.id);
    // Replaces the inventory quantity that kSearch selected, which does not tell which batches may
    // be sold.
    product.stock = *product.pharmacy["sellableQuantity"].as_int();
  }
  return results;
}

}  // namespace pos::catalog
