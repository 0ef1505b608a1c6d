/*
 * Turns paged JSON about one store's stock into StockRow values. download_cloud_stock finds out
 * whether batches are kept and wraps authenticated requests as a page source, which
 * read_stock_pages walks for the inventory and then, if needed, for the batches. One StockReader
 * gathers both passes, and its finish adds the products without batches and settles the skipped
 * ones. The order matters, because batches draw on the totals that the inventory pages leave in
 * unassigned_. A failed check ends the whole read, so no partial list comes back.
 */
#include "coordinator/stock_download.h"

#include <algorithm>
#include <map>
#include <set>

#include "auth/tokens.h"
#include "base/debug_log.h"
#include "base/text.h"
#include "base/time.h"
#include "catalog/store.h"

namespace pos::coordinator {
namespace {

// Ends a run of pages whose cursors go round in a longer circle, such as a, b, a, b; read_pages
// itself notices only a cursor that repeats at once.
constexpr int kMaxPages = 1000;

struct Paging {
  std::string first_page;
  std::string_view parameter;
  std::string_view next_key;
  std::string_view missing_status;
  std::string_view missing_cursor;
  std::string_view failed;
};

// Each page goes to `take` before its paging fields are checked, so a fault in the rows is
// reported ahead of a fault in the cursor.
void read_pages(const PageSource& fetch, const Paging& paging, const std::function<void(const Json&)>& take) {
  std::optional<std::string> cursor;
  for (int number = 1;; ++number) {
    const Json page =
        fetch(cursor ? paging.first_page + std::string(paging.parameter) + api::percent_encode_bytes(*cursor)
                     : paging.first_page);
    take(page);
    require(page["hasMore"].is_bool() || paging.missing_status.empty(), paging.missing_status);
    if (page["hasMore"] == Json(false)) return;
    auto next = required(page[paging.next_key].as_string(), paging.missing_cursor);
    // The thousandth page may be the last but may not announce another. On the first page `cursor`
    // is empty and so differs from any text.
    require(number < kMaxPages && next != cursor, paging.failed);
    cursor = std::move(next);
  }
}

// The date of a date or a timestamp.
std::optional<std::string> expiry_date_of(const Json& batch) {
  // "2999-05-01T10:00:00Z" gives "2999-05-01". Text under ten bytes, or cut in the middle of a
  // character, counts as no expiry, while ten readable bytes that are no date are refused.
  const std::string day = batch["expiryDate"].text().substr(0, 10);
  if (day.size() < 10 || !is_valid_utf8(day)) return std::nullopt;
  require(parse_date(day).has_value(), "the batch's expiry is not a calendar date");
  return day;
}

class StockReader {
 public:
  StockReader(const std::string& store_id, const StockDownloadRules& rules)
      : store_id_(store_id), rules_(rules) {}

  void take_inventory_page(const Json& page) {
    require(page["inventory"].is_array(), rules_.missing_inventory);
    for (const Json& row : page["inventory"].items()) {
      require(row["storeId"] == store_id_, rules_.inventory_store_mismatch);
      const auto product_id = required(row["productId"].as_string(), rules_.missing_product);
      const auto quantity = required(row["quantity"].as_int(), rules_.invalid_quantity);
      if (quantity > kMaxStockQuantity) skip(product_id, quantity);
      // A negative figure becomes 0, and a repeated product keeps its last figure. A skipped
      // product is entered too, at the bound, so that its batches can still be read; finish drops
      // the rows.
      unassigned_[product_id] = std::clamp<std::int64_t>(quantity, 0, kMaxStockQuantity);
    }
  }

  void take_batch_page(const Json& page) {
    require(page["storeId"] == store_id_, rules_.batch_page_store_mismatch);
    require(!page["seedVersion"].is_null(), rules_.missing_seed_version);
    // The first page fixes the version, and each later page must repeat it, so the list is never
    // pieced together from two versions.
    if (seed_version_.is_null()) seed_version_ = page["seedVersion"];
    require(page["seedVersion"] == seed_version_, rules_.seed_version_changed);
    require(page["batches"].is_array(), rules_.missing_batches);
    for (const Json& batch : page["batches"].items()) take_batch(batch);
  }

  std::vector<StockRow> finish(const CurrentStock& current) {
    for (const auto& [product_id, quantity] : unassigned_) {
      // What batches leave over of a tracked product's total is dropped: it gets no row without a
      // batch.
      if (!batch_tracked_.contains(product_id)) rows_.push_back({product_id, "", quantity});
    }
    if (skipped_.empty()) return std::move(rows_);
    // All fresh rows of a skipped product go, even those of batches whose own figures were in
    // range, so that old and new rows of one product never mix.
    std::erase_if(rows_, [&](const StockRow& row) { return skipped_.contains(row.product_id); });
    for (auto& row : current()) {
      if (skipped_.contains(row.product_id)) rows_.push_back(std::move(row));
    }
    return std::move(rows_);
  }

 private:
  void take_batch(const Json& batch) {
    require(batch["storeId"] == store_id_, "Batch store mismatch");
    StockRow row{.product_id = required(batch["productId"].as_string(), rules_.missing_batch_product)};
    // Comes before the status and expiry checks: a product whose batches are all recalled or
    // expired must get no row, rather than its whole total as a plain one.
    batch_tracked_.insert(row.product_id);
    if (batch["status"] != "ACTIVE") return;
    row.expiry_date = expiry_date_of(batch);
    row.batch_required = row.expiry_date.has_value();
    if (row.is_expired_on(today_)) return;

    const bool plain = rules_.batch_quantity_may_be_plain && !batch.contains("availableQty");
    const auto available =
        required(batch[plain ? "quantity" : "availableQty"].as_int(), rules_.invalid_batch_quantity);
    if (available > kMaxStockQuantity) return skip(row.product_id, available);
    // A product that the inventory did not list starts at 0 here, so its batches get rows of 0.
    auto& unassigned = unassigned_[row.product_id];
    // With a total of 10 and two batches of 6, the first takes 6 and the second the remaining 4.
    // The remainder never falls below 0, which std::clamp needs of its upper bound.
    row.quantity = std::clamp<std::int64_t>(available, 0, unassigned);
    unassigned -= row.quantity;
    row.batch_id = required(batch["id"].as_string(), "Missing batch ID");
    rows_.push_back(std::move(row));
  }

  // One figure that no shop can hold, such as a barcode typed into a quantity, leaves its product's stock as
  // it was and holds up no other product.
  void skip(const std::string& product_id, std::int64_t quantity) {
    if (!skipped_.insert(product_id).second) return;
    write_debug_entry("stock.skipped",
                      Json::object({{"productId", product_id},
                                    {"quantity", quantity},
                                    {"reason", "above the largest stock a product can hold"}}));
  }

  const Json store_id_;
  // Held by reference, so the rules must outlive the reader.
  const StockDownloadRules& rules_;
  // Read once, so that a download running past midnight judges all batches by the same day.
  const std::string today_ = business_date();
  Json seed_version_;
  std::map<std::string, std::int64_t> unassigned_;  // by product: what no batch has taken
  std::set<std::string> batch_tracked_;
  std::set<std::string> skipped_;
  std::vector<StockRow> rows_;
};

}  // namespace

std::vector<StockRow> read_stock_pages(const PageSource& fetch, const std::string& store_id,
                                       bool keeps_batches, const StockDownloadRules& rules,
                                       const CurrentStock& current) {
  StockReader reader(store_id, rules);
  const std::string store = api::percent_encode_bytes(store_id);
  read_pages(
      fetch,
      {"/merchant/desktop/inventory/refresh?storeId=" + store + "&limit=2500", "&cursor=", "nextCursor",
       rules.missing_inventory_status, "Missing inventory cursor", "Inventory pagination failed"},
      [&](const Json& page) { reader.take_inventory_page(page); });
  if (keeps_batches) {
    read_pages(fetch,
               {"/merchant/desktop/batches/seed?storeId=" + store + "&limit=500", "&afterId=", "nextAfterId",
                rules.missing_batch_status, "Missing batch cursor", "Batch pagination failed"},
               [&](const Json& page) { reader.take_batch_page(page); });
  }
  return reader.finish(current);
}

std::vector<StockRow> download_cloud_stock(const AppState& app, const std::string& store_id,
                                           const StockDownloadRules& rules, const CurrentStock& current,
                                           const std::stop_token& stop) {
  // The database connection lives only inside this lambda, so it is not held open during the
  // downloads.
  const bool keeps_batches = [&] {
    auto db = db::open_db(app.db_path);
    return catalog::read_pharmacy_store_id(db).has_value();
  }();
  auto token = auth::read_access_token(app);
  const auto fetch = [&](const std::string& path) {
    Json page = auth::get_json_with_token_refresh(app, path, token);
    // Checked after the request, so a stop that arrives meanwhile discards the page. The default
    // token can never be stopped.
    require(!stop.stop_requested(), "Counter connection interrupted");
    return page;
  };
  return read_stock_pages(fetch, store_id, keeps_batches, rules, current);
}

}  // namespace pos::coordinator
