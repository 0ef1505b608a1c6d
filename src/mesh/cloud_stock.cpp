#include "mesh/cloud_stock.h"

#include "catalog/store.h"
#include "coordinator/command.h"
#include "coordinator/stock.h"
#include "coordinator/stock_download.h"
#include "mesh/engine.h"
#include "mesh/stock_view.h"

namespace pos::mesh {
namespace {

constexpr coordinator::StockDownloadRules kDownloadRules{
    .missing_inventory = "Missing stock snapshot",
    .inventory_store_mismatch = "Stock store mismatch",
    .missing_product = "Missing product",
    .invalid_quantity = "Invalid quantity",
    .batch_page_store_mismatch = "Invalid batch snapshot",
    .missing_seed_version = "Invalid batch snapshot",
    .seed_version_changed = "Batch snapshot changed; retrying",
    .missing_batches = "Missing batches",
    .missing_batch_product = "Missing batch product",
    .invalid_batch_quantity = "Invalid batch quantity",
};

std::vector<coordinator::StockRow> download(MeshHandle& engine, const coordinator::CurrentStock& current) {
  return coordinator::download_cloud_stock(engine.app, engine.config.store_id, kDownloadRules, current,
                                           engine.stop.get_token());
}

// What this counter bills offline from: the last snapshot that it took of the cloud's stock.
std::vector<coordinator::StockRow> snapshot_rows(MeshHandle& engine) {
  auto db = open_mesh_db(engine.app, engine.config);
  const auto stored = db.find<std::string>("SELECT payload_json FROM mesh_cloud_stock WHERE id=1");
  if (!stored) return {};
  return from_json_text<CloudStockSnapshot>(*stored, Json::RepeatedKeys::kRefuse).rows;
}

// What the counters may sell now; claims go with a refresh, so this is what keeps each product as it is.
std::vector<coordinator::StockRow> shop_stock(MeshHandle& engine) {
  const Json stock =
      engine.submit_to_leader(Json::object({{"read", true}, {"receipts", Json::array()}}))["stock"];
  return from_json<std::vector<coordinator::StockRow>>(stock);
}

void store_cloud_stock_snapshot(db::Connection& db, const Config& config,
                                const CloudStockSnapshot& snapshot) {
  auto scratch = coordinator::open_memory_coordinator_store(snapshot.scope);
  coordinator::seed_authority_stock(scratch.store, snapshot.scope, snapshot.rows);  // only to check the rows
  auto transaction = db.begin_immediate();
  check_mesh_scope(db, config);
  db.run(
      "INSERT INTO mesh_cloud_stock(id,payload_json) VALUES(1,?1) "
      "ON CONFLICT(id) DO UPDATE SET payload_json=excluded.payload_json,updated_at=CURRENT_TIMESTAMP",
      to_json_text(snapshot));
  transaction.commit();
}

// Read before the download: a sale that the cloud books meanwhile is then deducted twice, never missed.
std::vector<std::string> receipts_known_to_cloud(MeshHandle& engine) {
  auto db = open_mesh_db(engine.app, engine.config);
  catalog::require_store_configuration(db);
  return db.values<std::string>(
      "SELECT j.request_id FROM mesh_offline_sales j JOIN sales s ON s.id=j.request_id "
      "WHERE s.sync_state='SYNCED' AND s.server_id IS NOT NULL");
}

// A refresh that changed anything has moved the version, so the same one again would change nothing.
void submit_refresh(MeshHandle& engine, coordinator::Refresh refresh) {
  const auto digest = std::hash<std::string>()(to_json_text(refresh.rows) + std::to_string(refresh.expected));
  if (digest == engine.last_refresh_digest) return;
  engine.submit_to_leader(coordinator::command_to_value(std::move(refresh)));
  engine.last_refresh_digest = digest;
}

}  // namespace

StockSource stock_source(const MeshHandle& engine, db::Connection& db) {
  if (engine.seeded) return StockSource::kReplica;
  return db.has_row("SELECT 1 FROM mesh_cloud_stock WHERE id=1") ? StockSource::kCloud : StockSource::kNone;
}

void sync_cloud_stock_snapshot(MeshHandle& engine) {
  static std::mutex download_lock;
  const std::unique_lock lock(download_lock, std::try_to_lock);
  require(lock.owns_lock(), "Counter stock download already running");
  auto included_receipts = receipts_known_to_cloud(engine);
  const CloudStockSnapshot snapshot{engine.config.scope(),
                                    download(engine, [&] { return snapshot_rows(engine); }),
                                    std::move(included_receipts)};
  auto db = db::open_db(engine.app.db_path);
  store_cloud_stock_snapshot(db, engine.config, snapshot);
}

bool refresh_cloud_stock_if_needed(MeshHandle& engine) {
  if (engine.seeded) return false;
  sync_cloud_stock_snapshot(engine);
  return true;
}

Json read_from_leader(MeshHandle& engine, const std::vector<std::string>& receipts) {
  return engine.submit_to_leader(Json::object({{"read", true}, {"receipts", receipts}, {"stock", false}}));
}

bool refresh_replicated_stock(MeshHandle& engine) {
  const Json summary = read_from_leader(engine);
  if (summary["outbox"] != Json::array() || summary["conflicts"].as_int() > 0) return false;
  const auto version = required(summary["version"].as_uint(), "Missing stock generation");
  if (summary["initialized"] == Json(true)) {
    submit_refresh(engine, {version, download(engine, [&] { return shop_stock(engine); })});
  } else {
    // Until the first seed, the counters bill from their snapshots of the cloud's stock.
    const auto seed = download(engine, [&] { return snapshot_rows(engine); });
    engine.submit_to_leader(coordinator::command_to_value(coordinator::Seed{seed}));
  }
  return true;
}

void recount_replicated_stock(MeshHandle& engine) {
  // The version is read before the download: a sale that the cloud books meanwhile moves it, and the recount
  // is refused and made again, rather than taking figures that may lack a sale whose claim it drops.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const Json summary = read_from_leader(engine);
    if (summary["initialized"] != Json(true)) return;  // the first seed comes from the cloud anyway
    const auto version = required(summary["version"].as_uint(), "Missing stock generation");
    try {
      engine.submit_to_leader(coordinator::command_to_value(
          coordinator::Recount{version, download(engine, [&] { return shop_stock(engine); })}));
      return;
    } catch (const Error& failure) {
      if (!failure.text().starts_with("New sales invalidate")) throw;
    }
  }
}

bool sync_mesh_stock(const AppState& app) {
  const auto engine = running_mesh_engine();
  if (!engine) return true;
  const auto source = [&] {  // no lease is held while the cloud is asked
    auto db = open_mesh_db(app, engine->config);
    return stock_source(*engine, db);
  }();
  if (source == StockSource::kCloud) return refresh_cloud_stock_if_needed(*engine);
  return refresh_replicated_stock(*engine);
}

}  // namespace pos::mesh
