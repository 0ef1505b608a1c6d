/*
 * Joins the sales code to the mesh: MeshLink overrides the calls of CoordinatorLink and hands the
 * work to the mesh's own functions, keeping no state between calls.
 */
#include "mesh/link.h"

#include "mesh/counter_sale.h"
#include "mesh/engine.h"
#include "mesh/stock_view.h"

namespace pos::mesh {
namespace {

// Without a mesh config there is nothing to hold the till to, so it passes; with one,
// check_mesh_scope runs before the till is compared with those that the config bills on.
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
    // The caller hands over no connection, so this opens one that lasts for the call.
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

  bool uploads_own_sales_alone(db::Connection& db) const override { return uploads_its_sales_alone(db); }

  std::string_view commit_stage() const override { return "mesh_commit"; }
};

}  // namespace

const sales::CoordinatorLink& coordinator_link() {
  // Built once, on the first call, even when threads race for it; the reference stays good until
  // the program ends.
  static const MeshLink link;
  return link;
}

}  // namespace pos::mesh
