#include "mesh/link.h"

#include "base/debug_log.h"
#include "lan/status.h"
#include "mesh/cloud_stock.h"
#include "mesh/counter_sale.h"
#include "mesh/engine.h"
#include "mesh/stock_view.h"

namespace pos::mesh {
namespace {

void check_mesh_register(db::Connection& db, const std::string& register_id) {
  const auto config = read_mesh_config(db);
  if (!config) return;
  check_mesh_scope(db, *config);
  require(config->bills_on(register_id), "Select this billing counter's registered till");
}

class MeshLink : public sales::CoordinatorLink {
 public:
  bool serves(db::Connection&) const override { return true; }

  void check_register(db::Connection& db, const std::string& register_id) const override {
    check_mesh_register(db, register_id);
  }

  void prepare_register(const AppState& app, const std::string& register_id) const override {
    auto db = db::open_db(app.db_path);
    ensure_mesh_engine(app, db, register_id, Enrolment::kAllowed);
  }

  void check_sale_ready(const AppState& app, db::Connection& db,
                        const pricing::CompleteSaleInput& input) const override {
    check_counter_sale_ready(app, db, input);
  }

  pricing::CompleteSaleResult commit_sale(const AppState& app, db::Connection& db,
                                          const pricing::CompleteSaleInput& input) const override {
    return submit_counter_sale(app, db, input);
  }

  std::string_view commit_stage() const override { return "mesh_commit"; }
};

std::vector<coordinator::StockRow> read_mesh_stock(const AppState& app, db::Connection& db,
                                                   const Config& config) {
  check_mesh_scope(db, config);
  require(config.own_member() != nullptr, "Counter identity missing");
  ensure_mesh_engine(app, db, config.own_member()->register_id, Enrolment::kAllowed);
  const auto engine = running_mesh_engine();
  require(engine != nullptr, "Counter network unavailable");
  if (stock_source(*engine, db) == StockSource::kNone) sync_cloud_stock_snapshot(*engine);
  return engine->request_engine(view_stock);
}

}  // namespace

const sales::CoordinatorLink& coordinator_link() {
  static const MeshLink link;
  return link;
}

std::optional<std::vector<coordinator::StockRow>> read_counter_stock(const AppState& app) {
  try {
    auto db = db::open_db(app.db_path);
    if (const auto config = read_mesh_config(db)) return read_mesh_stock(app, db, *config);
    return lan::read_group_stock(app);
  } catch (const Error& failure) {
    write_debug_entry("shop.stock.error", Json::object({{"error", failure.what()}}));
    throw;
  }
}

}  // namespace pos::mesh
