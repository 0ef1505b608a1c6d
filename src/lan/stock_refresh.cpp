/*
 * Downloads the cloud's stock and replaces the coordinator's rows with it in one transaction. A
 * stamp, the hash of summary figures over inventory and inventory_batches, is stored with the
 * rows, so that a later comparison shows whether those figures have moved. It is computed before
 * the download: a change made meanwhile leaves the stored stamp out of date and calls for another
 * refresh. The first load writes straight away, while a refresh takes the operation lock after its
 * download and writes only if no request was added and none is due for upload.
 */
#include "lan/stock_refresh.h"

#include <fmt/format.h>

#include "base/bytes.h"
#include "coordinator/stock.h"
#include "coordinator/stock_download.h"
#include "db/device.h"
#include "lan/binding.h"

namespace pos::lan {
namespace {

constexpr std::string_view kStampKey = "lan_stock_stamp";
// Removed only in the transaction that writes new rows, so a failed refresh leaves the flag
// standing.
constexpr std::string_view kDirtyKey = "lan_stock_dirty";

constexpr coordinator::StockDownloadRules kDownloadRules{
    .missing_inventory = "Missing inventory snapshot",
    .inventory_store_mismatch = "Inventory store mismatch",
    .missing_product = "Missing product ID",
    .invalid_quantity = "Invalid inventory quantity",
    .missing_inventory_status = "Missing inventory pagination status",
    .batch_page_store_mismatch = "Batch store mismatch",
    .missing_seed_version = "Missing batch snapshot version",
    .seed_version_changed = "Batch snapshot changed during refresh",
    .missing_batches = "Missing batch snapshot",
    .missing_batch_product = "Missing product",
    .invalid_batch_quantity = "Missing batch quantity",
    .missing_batch_status = "Missing batch pagination status",
    .batch_quantity_may_be_plain = true,
};

// The cloud's figures as the stamp adds them: capped, so that no sum of them overflows. Real ones are
// unchanged.
std::string bounded(std::string_view column) {
  const auto limit = std::to_string(coordinator::kMaxStockQuantity);
  // If the limit were 100, a quantity of 250 would count as 100 and one of -250 as -100. A NULL
  // stays NULL, and SUM skips it.
  return fmt::format("MAX(MIN({},{}),-{})", column, limit, limit);
}

std::string compute_stock_stamp(db::Connection& db) {
  // An empty table gives [0,null,null,null], so the stamp exists even before there is any stock.
  const auto products =
      db.value<std::string>("SELECT json_array(COUNT(*),MAX(server_version),MAX(updated_at),SUM(" +
                            bounded("quantity") + ")) FROM inventory");
  const auto batches = db.value<std::string>("SELECT json_array(COUNT(*),MAX(server_version),SUM(" +
                                             bounded("available_qty") + ")) FROM inventory_batches");
  return sha256_hex(products + ":" + batches);
}

std::int64_t last_request(db::Connection& db) {
  return db.value<std::int64_t>("SELECT COALESCE(MAX(rowid),0) FROM coordinator_requests");
}

// The rows as they lie, which a refresh writes back as they were.
coordinator::CurrentStock held_stock(db::Connection& db) {
  // Captures the connection by reference and queries only when called, so db must outlive the
  // returned function.
  return [&db] {
    std::vector<coordinator::StockRow> rows;
    for (const auto& row : db.query("SELECT product_id,batch_id,quantity,expiry_date,batch_required FROM "
                                    "coordinator_stock ORDER BY rowid")) {
      rows.push_back({row.text(0), row.text(1), row.integer(2), row.optional_text(3), row.integer(4) != 0});
    }
    return rows;
  };
}

void write_stock(db::Connection& db, const std::vector<coordinator::StockRow>& rows,
                 const std::string& stamp) {
  auto transaction = db.begin_immediate();
  // A claim is kept while its request is still AUTHORIZED or lies unacknowledged in the outbox.
  // This must commit together with the new rows, or stock and claims would disagree.
  db.run(
      "DELETE FROM coordinator_claims WHERE request_id NOT IN "
      "(SELECT request_id FROM coordinator_requests WHERE state='AUTHORIZED' UNION "
      "SELECT request_id FROM coordinator_outbox WHERE acknowledged=0)");
  coordinator::replace_stock(db, rows);
  db::write_device_setting(db, kStampKey, stamp);
  db::remove_device_setting(db, kDirtyKey);
  transaction.commit();
}

}  // namespace

void load_first_lan_stock(const AppState& app, db::Connection& db, const LanConfig& config) {
  const std::string stamp = compute_stock_stamp(db);
  write_stock(db,
              coordinator::download_cloud_stock(app, config.scope.store_id, kDownloadRules, held_stock(db)),
              stamp);
}

void refresh_lan_stock(const AppState& app, db::Connection& db, const LanConfig& config,
                       const std::stop_token& stop) {
  const auto marker = last_request(db);
  const std::string stamp = compute_stock_stamp(db);
  const auto rows =
      coordinator::download_cloud_stock(app, config.scope.store_id, kDownloadRules, held_stock(db), stop);

  // Taken only now, so that the download does not hold up sales, and held until the rows are
  // written.
  const auto operation = lock_coordinator_operation("A sale started during stock refresh; retry later.");
  // With a marker of 41, a sale made during the download raises the highest rowid to 42 and the
  // rows are discarded. The second test catches older requests that are still to be uploaded.
  require(last_request(db) == marker && !has_sales_to_upload(db),
          "Stock changed while refreshing; keeping conservative reservations.");
  check_lan_access(db, config);
  write_stock(db, rows, stamp);
}

bool has_sales_to_upload(db::Connection& db) {
  // A sale without a lan_cloud_state row has a NULL state after the LEFT JOIN. IS NOT counts that
  // as different from both names, where <> would yield NULL and overlook the sale.
  return db.has_row("SELECT 1 FROM coordinator_requests WHERE state='AUTHORIZED'") ||
         db.has_row(
             "SELECT 1 FROM coordinator_outbox LEFT JOIN lan_cloud_state USING(request_id) "
             "WHERE acknowledged=0 AND state IS NOT 'CONFLICT' AND state IS NOT 'WAITING'");
}

bool stock_needs_refresh(db::Connection& db) {
  return db::read_device_setting(db, kDirtyKey) == "1" ||
         db::read_device_setting(db, kStampKey) != compute_stock_stamp(db);
}

void mark_stock_dirty(db::Connection& db) {
  db::write_device_setting(db, kDirtyKey, "1");
}

}  // namespace pos::lan
