// The native halves of catalog.bench.ts.
//   catalog_reference search DATABASE QUERY   times the search, and the plain statements without its indexes
//   catalog_reference load DATABASE PAGE...   times parsing the pages and inserting their rows, and no more
// Both change the database, so give them a copy.
#include <algorithm>
#include <array>
#include <iostream>
#include <span>

#include "base/text.h"
#include "base/time.h"
#include "catalog/search.h"
#include "db/connection.h"
#include "platform/files.h"

namespace {

using namespace pos;

// The clock starts before the call and is read after it returns, so whatever `work` opens or
// parses is part of the figure.
double elapsed_ms(const std::function<void()>& work) {
  const Stopwatch stopwatch;
  work();
  return std::chrono::duration<double, std::milli>(stopwatch.elapsed()).count();
}

// Nine runs are sorted and the fifth (index 9 / 2 = 4) is returned, so up to four slow runs, such
// as a first one on a cold cache, cannot lift the result above a typical run.
double median_ms(const std::function<void()>& work) {
  std::array<double, 9> times{};
  for (auto& time : times) time = elapsed_ms(work);
  std::ranges::sort(times);
  return times[times.size() / 2];
}

// Runs an exact and then a partial match, and drops the rows. The exact statement lowers the
// columns but not the query, so the query has to arrive in lower case to match there.
void plain_search(const AppState& state, const std::string& query) {
  const std::string active = R"(
      SELECT p.id, p.name, p.sku, p.barcode, p.effective_price, p.regular_price, COALESCE(i.quantity,0)
      FROM products p
      LEFT JOIN inventory i ON i.product_id=p.id AND (i.store_id=p.store_id OR p.store_id IS NULL)
      WHERE p.status='ACTIVE' AND p.archived_at IS NULL AND COALESCE(p.deleted,0)=0 AND )";
  const std::string exact = "(lower(COALESCE(p.barcode,''))=?1 OR lower(COALESCE(p.sku,''))=?1)";
  const std::string partial =
      "(lower(p.name) LIKE ?1 OR lower(COALESCE(p.sku,'')) LIKE ?1 OR lower(COALESCE(p.barcode,'')) LIKE ?1)";
  // The connection is opened within the timed call, so each of the nine plain runs pays for
  // opening it too.
  auto db = db::open_db(state.db_path);
  db.run(active + exact + " ORDER BY p.name LIMIT 25", query);
  db.run(active + partial + " ORDER BY p.name LIMIT 25", "%" + query + "%");
}

// The order matters: the indexed median must be complete before the indexes are dropped. The DROP
// statements have no IF EXISTS, so all three indexes have to be there when they run.
Json time_search(const AppState& state, const std::string& query) {
  const auto indexed = median_ms([&] { catalog::search_products(state, query, std::nullopt); });
  db::open_db(state.db_path).execute(R"(
      DROP INDEX idx_products_lower_sku; DROP INDEX idx_products_lower_barcode;
      DROP INDEX idx_products_active_text)");
  return Json::object({{"indexedMs", indexed}, {"plainMs", median_ms([&] { plain_search(state, query); })}});
}

// Writes one page in one transaction, so a load of ten pages pays for ten commits.
void insert_page(db::Connection& db, const Json& page) {
  auto transaction = db.begin_immediate();
  for (const auto& row : page["products"].items()) {
    // Eleven values fill twelve columns: ?1 is used twice, which gives each product its own id as
    // its `server_id`.
    db.run(R"(INSERT INTO products(id,store_id,category_id,category_name,name,sku,barcode,regular_price,
                                   effective_price,status,updated_at,server_id)
              VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?1))",
           row["id"].text(), row["storeId"].text(), row["categoryId"].text(), row["categoryName"].text(),
           row["name"].text(), row["sku"].text(), row["barcode"].text(),
           parse_double(row["regularPrice"].text()), parse_double(row["effectivePrice"].text()),
           row["status"].text(), row["updatedAt"].text());
  }
  // Stock rows refer to products by id, so they follow the page's products.
  for (const auto& row : page["inventory"].items()) {
    db.run(
        "INSERT INTO inventory(product_id,store_id,quantity,low_stock_threshold,updated_at) VALUES(?1,?2,?3,?4,?5)",
        row["productId"].text(), row["storeId"].text(), row["quantity"].as_int(),
        row["lowStockThreshold"].as_int(), row["updatedAt"].text());
  }
  transaction.commit();
}

// One pass and no median, because a second pass would insert the same ids again. The time includes
// opening the database and reading each file.
Json time_load(const AppState& state, std::span<char*> page_files) {
  return elapsed_ms([&] {
    auto db = db::open_db(state.db_path);
    for (const auto* file : page_files) insert_page(db, Json::parse(platform::read_file(file).value()));
  });
}

}  // namespace

int main(int count, char** values) {
  const std::span arguments(values, count);
  // The program's own name counts as one of the four, so even a load needs at least one page.
  if (arguments.size() < 4) return 2;
  const AppState state{.db_path = arguments[2]};
  // Any first word other than "search" loads.
  const bool is_search = std::string_view(arguments[1]) == "search";
  std::cout << (is_search ? time_search(state, arguments[3]) : time_load(state, arguments.subspan(3))).dump()
            << '\n';
}
