#include "app/setup.h"

#include <fmt/core.h>

#include "activity/left_behind.h"
#include "activity/projection.h"
#include "app/workers.h"
#include "base/settings.h"
#include "db/connection.h"
#include "db/location.h"
#include "db/schema.h"
#include "lan/link.h"
#include "mesh/link.h"
#include "platform/folder_lock.h"
#include "platform/system.h"

namespace pos::app {
namespace {

std::string api_base_url() {
  return platform::environment_variable("BRIMVALE_API_BASE_URL")
      .value_or(fmt::format("https://{}/api/v1", settings::kApiHost));
}

// Every operation opens its own connection, and closing the last one would fold the write-ahead log back
// into the file each time. One idle connection, which holds no lease and no lock, prevents that.
void keep_log_open(const std::filesystem::path& file) {
  static auto idle = db::open_connection(file);
  idle.execute("SELECT 1 FROM schema_migrations");
}

void prepare_database(const std::filesystem::path& file) {
  try {
    db::init_schema(file);
    auto db = db::open_db(file);
    activity::rebuild_activity_projections(db);
    activity::note_carts_at_start(db);
    keep_log_open(file);
  } catch (const Error& failure) {
    throw Error(fmt::format("{} ({})", failure.text(), file.string()));
  }
}

// Two processes on one database and replica would each undo what the other wrote to the replica's log.
void take_data_folder(const std::filesystem::path& folder) {
  require(platform::take_folder_for_this_process(folder),
          fmt::format("Another Brimvale POS is already using {}. Close it before starting this one.",
                      platform::resolved_folder(folder).string()));
}

}  // namespace

const AppState& setup_app(Host host) {
  const auto file = db::database_path();
  take_data_folder(file.parent_path());
  prepare_database(file);
  static const AppState state{.db_path = file, .api_base_url = api_base_url(), .host = std::move(host)};
  sales::connect_coordinator_links({&lan::coordinator_link(), &mesh::coordinator_link()});
  start_workers(state);
  return state;
}

}  // namespace pos::app
