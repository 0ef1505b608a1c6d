/*
 * Serves polls for the stock rows, from the mesh engine's replicated state when the counter has a
 * mesh config and from its counter group otherwise. The inner reads bring back a revision, rows or
 * both, and the public function turns that pair into JSON.
 */
#include "mesh/counter_stock.h"

#include "base/bytes.h"
#include "base/debug_log.h"
#include "lan/status.h"
#include "mesh/cloud_stock.h"
#include "mesh/copy_stock.h"
#include "mesh/engine.h"
#include "mesh/stock_view.h"

namespace pos::mesh {
namespace {

struct Stock {
  std::optional<std::string> revision;  // none where only the rows themselves can tell
  std::optional<std::vector<coordinator::StockRow>> rows;
};

Stock read_mesh_stock(const AppState& app, db::Connection& db, const Config& config,
                      const std::optional<std::string>& since) {
  check_mesh_scope(db, config);
  require(config.own_member() != nullptr, "Counter identity missing");
  ensure_mesh_engine(app, db, config.own_member()->register_id, Enrolment::kAllowed);
  const auto engine = running_mesh_engine();
  require(engine != nullptr, "Counter network unavailable");
  if (stock_source(*engine, db) == StockSource::kNone) sync_cloud_stock_snapshot(*engine);
  const auto figures = figures_taken(*engine);
  // The lambda owns copies of what it uses, because the wait may time out and this function return
  // before the engine thread runs it.
  return engine->request_engine([since, figures, cluster = config.cluster_id](auto& state, auto& db) {
    Stock stock;
    // With the cluster id in the hash, a revision from another cluster does not match even if the
    // views' own revisions are equal.
    if (const auto view = view_revision(state, db, figures)) stock.revision = sha256_hex(cluster + *view);
    // A missing revision differs from any given one, so the rows are then read.
    if (!since || stock.revision != since) stock.rows = view_stock(state, db, figures);
    return stock;
  });
}

Stock read_stock(const AppState& app, const std::optional<std::string>& since) {
  try {
    auto db = db::open_db(app.db_path);
    if (const auto config = read_mesh_config(db)) return read_mesh_stock(app, db, *config, since);
    return {.rows = lan::read_group_stock(app)};
  } catch (const Error& failure) {
    write_debug_entry("shop.stock.error", Json::object({{"error", failure.what()}}));
    throw;
  }
}

}  // namespace

Json read_counter_stock(const AppState& app, const std::optional<std::string>& since) {
  const auto [known_revision, rows] = read_stock(app, since);
  if (!since || (!known_revision && !rows)) return to_json(rows);
  // Group rows carry no revision, so their text is hashed: an unchanged poll saves sending them,
  // not reading them.
  const auto revision = known_revision ? *known_revision : sha256_hex(to_json_text(rows));
  return Json::object({{"revision", revision}, {"rows", revision == since ? Json() : to_json(rows)}});
}

}  // namespace pos::mesh
