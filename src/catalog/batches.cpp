/*
 * Keeps the local batch table and works out from it what a store can sell. Stock is counted twice,
 * as inventory rows and as batches, and sale reservations are taken off both; the availability
 * answer reconciles the two. Expiry dates are compared as text with the shop's own day, which
 * works because both are written year first with fixed widths. Cloud batches enter through a
 * version-checked upsert.
 */
#include "catalog/batches.h"

#include "auth/session.h"
#include "base/checked.h"
#include "base/text.h"
#include "base/time.h"
#include "catalog/store.h"

namespace pos::catalog {
namespace {

constexpr std::int64_t kExpiryPageSize = 50;
constexpr std::size_t kDateLength = 10;

// Expects the quantity with reservations already taken off. A batch still sells on its expiry day.
// The date must also parse, because a text such as "unknown" sorts after any digits and would
// otherwise pass as a far future date.
bool is_sellable(const StockBatch& batch, const std::string& today) {
  const bool in_date = !batch.expiry_date || (parse_date(*batch.expiry_date) && *batch.expiry_date >= today);
  return batch.status == "ACTIVE" && batch.available_qty > 0 && in_date;
}

struct ProductStock {
  std::int64_t inventory = 0;
  std::int64_t unreserved = 0;
  std::int64_t outside_batches = 0;
  bool batches_seeded = false;
};

// Three sums of one row each are joined to the store's `pharmacy_config` row, so a store without
// that row yields nothing. With 10 in inventory, 3 reserved and 8 in batches, 7 are unreserved and
// 2 lie outside batches. The batch sum here is taken before reservations, unlike the quantities in
// `StockBatch`.
ProductStock read_product_stock(db::Connection& db, std::string_view store_id, std::string_view product_id) {
  const auto row = db.row(R"(
      SELECT quantity, MAX(0,quantity-reserved), MAX(0,quantity-in_batches), seeded!=0
      FROM (SELECT COALESCE(SUM(quantity),0) AS quantity FROM inventory
            WHERE store_id=?1 AND product_id=?2 AND COALESCE(deleted,0)=0),
           (SELECT COALESCE(SUM(available_qty),0) AS in_batches FROM inventory_batches
            WHERE store_id=?1 AND product_id=?2),
           (SELECT COALESCE(SUM(r.quantity),0) AS reserved FROM sale_batch_reservations r
            JOIN inventory_batches b ON b.id=r.batch_id WHERE b.store_id=?1 AND b.product_id=?2),
           pharmacy_config
      WHERE store_id=?1)",
                          store_id, product_id);
  return {row.integer(0), row.integer(1), row.integer(2), row.boolean(3)};
}

// Sums the batches that `counts` accepts. An overflowing total sticks at the largest integer
// instead of wrapping to a negative quantity.
std::int64_t total_quantity(const std::vector<StockBatch>& batches, auto counts) {
  std::int64_t total = 0;
  for (const auto& batch : batches) {
    if (counts(batch)) total = checked_add(total, batch.available_qty).value_or(INT64_MAX);
  }
  return total;
}

// The order of the tests decides which reason is given when several hold: missing stock comes
// before missing batch data, and expiry is named only once the batches account for the whole
// inventory.
const char* availability_reason(const ProductStock& stock, std::int64_t sellable, std::int64_t expired) {
  if (sellable > 0) return "AVAILABLE";
  if (stock.inventory <= 0) return "OUT_OF_STOCK";
  if (!stock.batches_seeded) return "BATCH_SYNC_PENDING";
  if (stock.outside_batches > 0) return "BATCH_DETAILS_REQUIRED";
  return expired > 0 ? "EXPIRED_STOCK" : "NO_VERIFIED_BATCH_STOCK";
}

std::chrono::days expiry_horizon(std::string_view filter) {
  if (filter == "expired") return std::chrono::days(0);
  require(is_one_of(filter, {"30", "60", "90", "all"}), "Invalid expiry filter");
  // "all" is no number and so falls back to 90 days.
  return std::chrono::days(parse_int(filter).value_or(90));
}

const std::string& required_batch_field(const Json& batch, const char* key) {
  if (batch[key].text().empty()) throw Error(std::string("Inventory batch missing ") + key);
  return batch[key].text();
}

// A text that is no date is kept, so that its batch cannot be sold; without one a batch never expires.
std::optional<std::string> expiry_date_of(const Json& batch) {
  const auto& text = batch["expiryDate"].text();
  // Ten characters keep just the day of a timestamp: "2026-03-01T00:00:00Z" becomes "2026-03-01",
  // which can be compared with today.
  return text.empty() ? std::nullopt : std::optional(first_chars(text, kDateLength));
}

}  // namespace

std::vector<StockBatch> list_batch_availability(db::Connection& db, std::string_view store_id,
                                                std::string_view product_id) {
  // A batch without reservations has a NULL sum, which would make the whole quantity NULL without
  // the COALESCE. Reservations above the stock give zero, not a negative quantity. Receipt time
  // and id settle ties between equal expiry dates, so the order is stable.
  constexpr std::string_view kBatches = R"(
      SELECT b.id, b.batch_no, b.expiry_date,
             MAX(0, b.available_qty -
                    COALESCE((SELECT SUM(r.quantity) FROM sale_batch_reservations r WHERE r.batch_id=b.id),0)),
             b.status
      FROM inventory_batches b WHERE b.store_id=?1 AND b.product_id=?2
      ORDER BY b.expiry_date, b.received_at, b.id)";
  const auto today = business_date();
  std::vector<StockBatch> batches;
  for (const auto& row : db.query(kBatches, store_id, product_id)) {
    batches.push_back({row.text(0), row.text(1), row.optional_text(2), row.integer(3), row.text(4)});
    // Judged after the push because the check reads the fields just filled in.
    batches.back().sellable = is_sellable(batches.back(), today);
  }
  return batches;
}

std::vector<StockBatch> product_batches(const AppState& state, const std::string& product_id) {
  auto db = db::open_db(state.db_path);
  const auto store_id = read_pharmacy_store_id(db);
  return store_id ? list_batch_availability(db, *store_id, product_id) : std::vector<StockBatch>();
}

Json pharmacy_availability(db::Connection& db, std::string_view store_id, std::string_view product_id) {
  const auto today = business_date();
  const auto batches = list_batch_availability(db, store_id, product_id);
  const auto stock = read_product_stock(db, store_id, product_id);
  // Counts expired batches of any status, less their reservations.
  const auto expired =
      total_quantity(batches, [&](const auto& b) { return b.expiry_date && *b.expiry_date < today; });
  const auto in_date = total_quantity(batches, [](const auto& b) { return b.sellable; });
  // Without batch rows the inventory alone decides. Otherwise both counts must cover a sale: 7
  // unreserved in inventory and 5 in sellable batches allow 5.
  const auto sellable = batches.empty() ? stock.unreserved : std::min(stock.unreserved, in_date);
  const auto next = std::ranges::find_if(batches, &StockBatch::sellable);
  return Json::object({{"availabilityReason", availability_reason(stock, sellable, expired)},
                       {"enabled", true},
                       {"expiredQuantity", expired},
                       {"inventoryQuantity", stock.inventory},
                       {"nearestExpiryDate", next == batches.end() ? Json() : Json(next->expiry_date)},
                       {"nextBatchNo", next == batches.end() ? Json() : Json(next->batch_no)},
                       {"sellableQuantity", sellable},
                       {"unassignedQuantity", stock.outside_batches}});
}

Json expiry_stock(const AppState& state, const std::string& filter, const std::string& search,
                  std::int64_t page) {
  // Shared by the count and the listing, so that the total always describes the same filter as the
  // page; both must therefore bind the first four parameters alike. Batches without an expiry date
  // drop out, since a comparison with NULL is not true. Quantities here include reserved units.
  const std::string matching = R"(
      FROM inventory_batches b JOIN products p ON p.id=b.product_id
      WHERE b.store_id=?1 AND p.status='ACTIVE' AND p.archived_at IS NULL AND COALESCE(p.deleted,0)=0
        AND b.available_qty>0 AND b.expiry_date<=?2 AND (?3!='expired' OR b.expiry_date<?2)
        AND (p.name LIKE ?4 OR b.batch_no LIKE ?4 OR p.sku LIKE ?4))";
  auto db = db::open_db(state.db_path);
  const auto store_id = required(read_pharmacy_store_id(db), "Pharmacy stock is not enabled");
  // On 2026-03-01 the filter "30" reaches up to and including 2026-03-31. For "expired" this is
  // today, and the query then takes only earlier days.
  const auto until = business_date(now() + expiry_horizon(filter));
  const auto pattern = "%" + trim(search) + "%";
  page = std::max<std::int64_t>(page, 1);
  // Page 3 starts at offset 100. A page number too large to multiply gets the largest offset, and
  // so an empty page, instead of overflowing.
  const auto offset = checked_mul(page - 1, kExpiryPageSize).value_or(INT64_MAX);

  const auto total = db.value<std::int64_t>("SELECT COUNT(*)" + matching, store_id, until, filter, pattern);
  const auto listing = R"(
      SELECT b.id AS id, b.product_id AS productId, p.name AS name, b.batch_no AS batchNo,
             b.expiry_date AS expiryDate, b.available_qty AS quantity)" +
                       matching + " ORDER BY b.expiry_date,b.received_at,b.id LIMIT ?5 OFFSET ?6";
  auto rows = Json::array();
  for (const auto& row : db.query(listing, store_id, until, filter, pattern, kExpiryPageSize, offset)) {
    rows.push_back(row.to_object());
  }
  return Json::object({{"data", rows}, {"total", total}, {"page", page}});
}

// The batch must belong to the signed-in merchant, and its required fields are checked before
// anything is written, so a bad batch throws and leaves the table as it was.
void upsert_inventory_batch(db::Connection& db, const Json& batch, std::int64_t version) {
  require(batch["batchNo"].is_null() || batch["batchNo"].is_string(), "Invalid inventory batch number");
  const auto merchant_id = auth::signed_in_merchant_id(db);
  require(required_batch_field(batch, "merchantId") == merchant_id, "Inventory batch merchant mismatch");
  const auto& id = required_batch_field(batch, "id");
  const auto& store_id = required_batch_field(batch, "storeId");
  const auto& product_id = required_batch_field(batch, "productId");
  const auto quantity = required(batch["availableQty"].as_int(), "Invalid batch quantity");
  const auto& received_at = required_batch_field(batch, "receivedAt");
  const auto& status = required_batch_field(batch, "status");
  // The final WHERE makes a stale update do nothing, without an error: over a stored version 7,
  // version 6 is ignored while 7 and 8 are written. It also keeps a known id from moving to
  // another merchant, store or product.
  db.run(R"(
      INSERT INTO inventory_batches(id,merchant_id,store_id,product_id,batch_no,available_qty,expiry_date,
                                    received_at,status,server_version,payload_json)
      VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11)
      ON CONFLICT(id) DO UPDATE
      SET batch_no=?5, available_qty=?6, expiry_date=?7, received_at=?8, status=?9, server_version=?10,
          payload_json=?11
      WHERE server_version<=?10 AND merchant_id=?2 AND store_id=?3 AND product_id=?4)",
         id, merchant_id, store_id, product_id, batch["batchNo"].text(), quantity, expiry_date_of(batch),
         received_at, status, version, batch.dump());
}

}  // namespace pos::catalog
