#pragma once

#include <mutex>

#include "mesh/config.h"

namespace pos::mesh {

// A connection to the counter's database that stays open, for checks that come with every sale and consensus
// message. It holds a lease on the maintenance gate only while it is used, by one thread at a time.
class ShopDatabase {
 public:
  ShopDatabase(const AppState& app, const Config& config)
      : config_(config), db_(db::open_connection(app.db_path)) {}

  // Runs `work(db)`, provided that the signed-in shop is still the enrolled one.
  template <class Work>
  void use(Work work) {
    const std::lock_guard lock(mutex_);
    const auto lease = db::enter_maintenance_gate();
    check_mesh_scope(db_, config_);
    work(db_);
  }

  void check_scope() {
    use([](db::Connection&) {});
  }

 private:
  const Config& config_;
  std::mutex mutex_;
  db::Connection db_;
};

}  // namespace pos::mesh
