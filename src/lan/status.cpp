/*
 * Answers the questions of how this PC stands in its group and what stock the group has. Both
 * functions read the stored binding first and check access before they go on; a PC without a
 * binding gets the standalone status or no stock.
 */
#include "lan/status.h"

#include "lan/binding.h"
#include "lan/router.h"
#include "lan/service.h"

namespace pos::lan {
namespace {

// Only a PC that has been a coordinator has the tables.
std::int64_t count_or_zero(db::Connection& db, std::string_view sql) {
  try {
    return db.value<std::int64_t>(sql);
  } catch (const db::DatabaseError&) {
    return 0;
  }
}

}  // namespace

LanStatus lan_status(const AppState& app) {
  auto db = db::open_db(app.db_path);
  LanStatus status;
  if (const auto config = read_lan_config(db)) {
    check_lan_access(db, *config);
    // Asking for the status also starts the coordinator's service if it isn't running; on a peer
    // this does nothing.
    start_lan_host(app);
    status.role = config->role;
    status.authority_id = config->scope.authority_id;
  }
  status.pending = count_or_zero(db, "SELECT COUNT(*) FROM coordinator_outbox WHERE acknowledged=0");
  status.conflicts = count_or_zero(db, "SELECT COUNT(*) FROM lan_cloud_state WHERE state='CONFLICT'");
  status.devices = count_or_zero(db, "SELECT COUNT(*) FROM coordinator_devices WHERE active=1");
  return status;
}

std::optional<std::vector<coordinator::StockRow>> read_group_stock(const AppState& app) {
  auto db = db::open_db(app.db_path);
  const auto config = read_lan_config(db);
  // No value means that there is no group, which differs from a group whose stock list is empty.
  if (!config) return std::nullopt;
  check_lan_access(db, *config);
  return from_json<std::vector<coordinator::StockRow>>(
      ask_coordinator(app, *config, "/stock", Json::object()));
}

}  // namespace pos::lan
