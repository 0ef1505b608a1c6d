#include "mesh/engine.h"

#include <fmt/core.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "activity/left_behind.h"
#include "base/debug_log.h"
#include "base/time.h"
#include "coordinator/store.h"
#include "lan/binding.h"
#include "mesh/cloud_cycle.h"
#include "mesh/consensus_loop.h"
#include "mesh/replica/replica_file.h"
#include "mesh/service.h"
#include "mesh/standings.h"
#include "platform/folder_lock.h"
#include "platform/system.h"

namespace pos::mesh {
namespace {

// A stat of the folder: little enough to look often.
constexpr std::chrono::milliseconds kFolderCheckInterval{100};

std::filesystem::path replica_path(const AppState& app, const Config& config) {
  return app.db_path.parent_path() /
         fmt::format("counter-cluster-{}-{}.sqlite", config.cluster_id, config.node_id);
}

// Outside the data folder, so that no backup of the folder holds it.
std::filesystem::path start_mark_path(const Config& config) {
  return platform::settings_folder() /
         fmt::format("counter-cluster-{}-{}.starts", config.cluster_id, config.node_id);
}

// Renames the file and its journal, which would otherwise join the next file of that name.
std::filesystem::path set_aside(const std::filesystem::path& file) {
  const auto aside = file.string() + ".damaged-" + format_time(now(), "%Y%m%d-%H%M%S");
  for (const std::string_view suffix : {"-wal", "-shm", ""}) {
    const std::filesystem::path part = file.string() + std::string(suffix);
    if (std::filesystem::exists(part)) std::filesystem::rename(part, aside + std::string(suffix));
  }
  return aside;
}

bool names_other_counters(const Config& config) {
  return std::ranges::any_of(config.nodes, [&](const auto& member) { return member.id != config.node_id; });
}

// A damaged log is set aside, and the counter takes the shop's log again from the other counters;
// `damage_told` then says so. A counter alone has nobody to take it from. `damage_met` is what the engine
// before this one found damaged while it ran, which the file may not show at open.
Replica open_replica(const AppState& app, const Config& config, const std::string& damage_met,
                     std::string& damage_told) {
  const auto file = replica_path(app, config);
  platform::require_folder_still_taken(file.parent_path());
  const ReplicaIdentity identity{config.cluster_id, parse_node_id(config.node_id),
                                 parse_node_id(config.bootstrap_id), names_other_counters(config)};
  std::string damage = damage_met;
  if (damage.empty()) {
    try {
      return Replica(file, identity, config.scope(), start_mark_path(config));
    } catch (const DamagedLog& found) {
      damage = found.what();
    }
  }
  if (!names_other_counters(config)) throw Error(damage + " Keep the data folder as it is and call support.");
  try {
    const auto aside = set_aside(file);
    write_debug_entry("mesh.log.damaged", Json::object({{"error", damage}, {"setAside", aside.string()}}));
    damage_told = fmt::format(
        "{} It was set aside as {}, and this counter takes the shop's log again from the other counters.",
        damage, aside.string());
  } catch (const std::filesystem::filesystem_error& failure) {
    throw Error(
        fmt::format("{} It could not be set aside ({}). Keep the data folder as it is and call support.",
                    damage, failure.code().message()));
  }
  return Replica(file, identity, config.scope(), start_mark_path(config), true);
}

// A folder put in the place of the data folder holds another copy of the shop's log, or none. The counter
// then takes no further part: it stops, so that nothing more of the log goes into the folder moved aside and
// no other counter hears from it, and its every command says why.
void stop_when_the_folder_is_replaced(MeshHandle& engine) {
  const auto folder = engine.app.db_path.parent_path();
  const auto stop = engine.stop.get_token();
  std::mutex mutex;
  std::condition_variable_any woken;
  std::unique_lock lock(mutex);
  for (;;) {
    woken.wait_for(lock, stop, kFolderCheckInterval, [] { return false; });
    if (stop.stop_requested()) return;
    try {
      platform::require_folder_still_taken(folder);
    } catch (const Error& replaced) {
      write_debug_entry("mesh.folder.replaced", Json::object({{"error", replaced.what()}}));
      engine.set_failure(replaced.what());
      engine.stop.request_stop();
      engine.peers.withdraw();
      return;
    }
  }
}

// The carts that came back with a copy that was put back may have been sold since by the counter that went
// on: none of them carries on its activity session.
void leave_restored_carts_behind(const AppState& app) {
  try {
    auto db = db::open_db(app.db_path);
    activity::leave_carts_behind(db);
  } catch (const Error& failure) {
    write_debug_entry("mesh.carts.error", Json::object({{"error", failure.what()}}));
  }
}

class Engine {
 public:
  Engine(const AppState& app, const Config& config, const std::string& damage_met)
      : handle_(std::make_shared<MeshHandle>(app, config)),
        replica_(open_replica(app, config, damage_met, handle_->damage)),
        server_({config.certificate, config.private_key}, mesh_service(*handle_)) {
    handle_->seeded = coordinator::is_initialized(replica_.state().store);
    handle_->gone_back = replica_.has_gone_back();
    handle_->stock_of_a_copy = replica_.has_gone_back();
    if (replica_.has_gone_back() || replica_.was_put_back_alone()) leave_restored_carts_behind(app);
    handle_->peers.announce(server_.port());
    consensus_ = std::thread([this] { run_mesh_engine(*handle_, replica_); });
    cloud_cycle_ = std::thread([this] { run_mesh_cloud_cycle(*handle_, server_.port()); });
    standings_ = std::thread([this] { ask_how_the_others_stand(*handle_); });
    folder_watch_ = std::thread([this] { stop_when_the_folder_is_replaced(*handle_); });
  }

  ~Engine() {
    handle_->stop.request_stop();
    consensus_.join();
    cloud_cycle_.join();
    standings_.join();
    folder_watch_.join();
    handle_->peers.withdraw();
  }

  const std::shared_ptr<MeshHandle>& handle() const { return handle_; }

  bool runs(const Config& config) const {
    return handle_->config.cluster_id == config.cluster_id && handle_->config.node_id == config.node_id &&
           !handle_->stop.stop_requested();
  }

 private:
  std::shared_ptr<MeshHandle> handle_;
  Replica replica_;
  net::JsonServer server_;
  std::thread consensus_;
  std::thread cloud_cycle_;
  std::thread standings_;
  std::thread folder_watch_;
};

class EngineSlot {
 public:
  // Held while an engine starts or ends, so that two never have the replica's file open.
  std::mutex start_lock;

  bool runs(const Config& config) const { return engine_ && engine_->runs(config); }

  void start(const AppState& app, const Config& config) {
    const auto before = engine_ ? engine_->handle() : nullptr;
    stop();
    // Kept until a start sets the file aside: a counter alone cannot, and says so at every start.
    if (before && !before->damage_met.empty())
      damage_met_ = {replica_path(app, before->config), before->damage_met};
    const auto& [damaged_file, damage] = damage_met_;
    engine_ = std::make_unique<Engine>(app, config, damaged_file == replica_path(app, config) ? damage : "");
    damage_met_ = {};
    publish(engine_->handle());
  }

  void stop() {
    publish(nullptr);
    engine_.reset();
  }

  std::shared_ptr<MeshHandle> handle() {
    const std::lock_guard lock(handle_lock_);
    return handle_;
  }

 private:
  void publish(std::shared_ptr<MeshHandle> handle) {
    const std::lock_guard lock(handle_lock_);
    handle_ = std::move(handle);
  }

  std::unique_ptr<Engine> engine_;
  std::pair<std::filesystem::path, std::string> damage_met_;  // the file, and what was found damaged
  std::mutex handle_lock_;
  std::shared_ptr<MeshHandle> handle_;
};

// Never destroyed: a running engine ends with the process, as it would in a power cut.
EngineSlot& slot() {
  static auto* const slot = new EngineSlot;
  return *slot;
}

Config read_or_make_enrolment(const AppState& app, db::Connection& db, const std::string& register_id,
                              Enrolment enrolment) {
  if (auto config = read_mesh_config(db)) {
    check_mesh_scope(db, *config);
    return std::move(*config);
  }
  require(enrolment == Enrolment::kAllowed,
          "Counter setup is not ready. Reopen the register while online before billing.");
  require(!lan::read_lan_config(db),
          "Existing manual counter group needs a safe migration before automatic failover can be enabled.");
  require(!lan::has_unsynced_local_changes(db),
          "Sync pending local sales before automatic counter enrollment");
  return enroll_counter(app, register_id);
}

}  // namespace

void ensure_mesh_engine(const AppState& app, db::Connection& db, const std::string& register_id,
                        Enrolment enrolment) {
  const std::lock_guard lock(slot().start_lock);
  const Config config = read_or_make_enrolment(app, db, register_id, enrolment);
  require(config.bills_on(register_id), "Choose this billing counter's registered till");
  if (!slot().runs(config)) slot().start(app, config);
}

std::shared_ptr<MeshHandle> running_mesh_engine() {
  return slot().handle();
}

void stop_mesh_engine() {
  const std::lock_guard lock(slot().start_lock);
  slot().stop();
}

// An enrolled counter runs its engine with no register open too: its copy of the shop's log is what tells it
// that its books went back, and a database that lost its -wal loses the open register with its sales.
void watch_mesh_readiness(const AppState& app) {
  auto db = db::open_db(app.db_path);
  const auto register_id = db.find_non_null<std::string>(
      "SELECT register_id FROM register_sessions WHERE status='OPEN' ORDER BY opened_at DESC LIMIT 1");
  if (register_id) {
    ensure_mesh_engine(app, db, *register_id, Enrolment::kAllowed);
  } else {
    const auto config = read_mesh_config(db);
    const auto* own = config ? config->own_member() : nullptr;
    if (own == nullptr) return;
    ensure_mesh_engine(app, db, own->register_id, Enrolment::kRefused);
  }
  app.host.emit("brimvale-mesh-ready", Json());
}

}  // namespace pos::mesh
