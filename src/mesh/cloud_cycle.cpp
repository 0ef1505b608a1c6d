/*
 * Runs the counter's recurring work with the cloud and the leader on one thread, as passes of
 * short steps in a fixed order. Timers let a pass skip work that is not due yet, and a step that
 * throws does not keep the later ones from running. The timers, intervals and failure count live
 * in one object on the thread's stack, so they start afresh with the thread.
 */
#include "mesh/cloud_cycle.h"

#include <algorithm>

#include "base/debug_log.h"
#include "mesh/announcement.h"
#include "mesh/cloud_stock.h"
#include "mesh/contact_watch.h"
#include "mesh/copy_stock.h"
#include "mesh/receipts.h"
#include "mesh/upload.h"

namespace pos::mesh {
namespace {

using namespace std::chrono_literals;

constexpr auto kPause = 3s;
constexpr auto kRestingInterval = 45s;

// Due at once, and then some time after each restart.
class Timer {
 public:
  bool is_due(std::chrono::seconds interval) const {
    return !last_ || last_->elapsed() >= worker_period(interval);
  }
  void restart() { last_.emplace(); }

 private:
  std::optional<Stopwatch> last_;
};

class CloudCycle {
 public:
  explicit CloudCycle(MeshHandle& engine) : engine_(engine) {}

  void pass() {
    if (engine_.leads() && engine_.stock_owed_since != 0) step([&] { recount_replicated_stock(engine_); });
    take_the_clouds_word(engine_);
    step([&] { check_stock(); });
    step([&] { take_back_held_sales(engine_); });
    step([&] { import_offline_sales(engine_); });
    step([&] { forward_cloud_confirmations(engine_, confirmation_cursor_); });
    step([&] { check_roster(); });
    step([&] { watch(); });
    step([&] { announce(); });
    // What follows runs at the pace of the uploads. Only upload() restarts this timer, so on a
    // counter that has never led it stays due and the three steps below run in each pass.
    if (!upload_timer_.is_due(upload_interval_)) return;
    step([&] { mirror_receipt_states(engine_); });
    step([&] { set_aside_abandoned_sales(engine_); });
    step([&] { confirm_booked_sales_again(engine_); });
    if (engine_.leads()) step([&] { upload(); });
  }

 private:
  // What a failed step left undone is still stored, and a later pass finds it.
  void step(const std::function<void()>& work) {
    // The stop is looked at before each step, so a stopping engine finishes the step under way and
    // begins no other.
    try {
      if (!engine_.stop.stop_requested()) work();
    } catch (const std::exception&) {
    }
  }

  void check_stock() {
    if (!stock_timer_.is_due(stock_interval_)) return;
    try {
      refresh_cloud_stock_if_needed(engine_);
      stock_interval_ = kRestingInterval;
    } catch (const Error& failure) {
      // A failure is retried after the short pause, a success is followed by the long one. The
      // timer restarts after the download, so the time that it took does not count.
      write_debug_entry("mesh.cloud.stock.error", Json::object({{"error", failure.what()}}));
      stock_interval_ = kPause;
    }
    stock_timer_.restart();
  }

  void check_roster() {
    const auto* self = engine_.config.own_member();
    if (self == nullptr || !roster_timer_.is_due(engine_.leads() ? 10s : 60s)) return;
    // The inner step keeps a failed enrolment from skipping the restart below: a cloud that cannot
    // be reached is asked again only after the usual interval.
    step([&] {
      auto nodes = enroll_counter(engine_.app, self->register_id).nodes;
      // The peers read the roster before the next line moves it away.
      engine_.peers.hear_of_roster(nodes);
      engine_.requests.send(std::move(nodes));
    });
    roster_timer_.restart();
  }

  void watch() {
    if (!watch_timer_.is_due(kWatchInterval)) return;
    // Restarted before the work, so that a failure too waits for the full interval.
    watch_timer_.restart();
    watch_other_counters(engine_);
  }

  void announce() {
    if (!announce_timer_.is_due(10s)) return;
    announce_timer_.restart();
    // Once the announcement is recorded, the same ten-second turn serves to ask for missing
    // entries.
    if (announced_) return ask_for_the_entries_it_lacks(engine_);
    announced_ = announce_forgetting(engine_);
  }

  void upload() {
    try {
      upload_mesh_outbox(engine_);
      failures_ = 0;
      upload_interval_ = kRestingInterval;
    } catch (const Error& failure) {
      // The wait doubles with each failure in a row: 3, 6, 12 and 24 seconds, then 45, as 48 is
      // over the limit. Holding the count at 4 keeps the shift small however long the cloud is
      // away.
      upload_interval_ = std::min(kPause * (1 << failures_), kRestingInterval);
      failures_ = std::min(failures_ + 1, 4);
      write_debug_entry("mesh.stock.sync.error", Json::object({{"error", failure.what()},
                                                               {"retrySeconds", upload_interval_.count()}}));
    }
    upload_timer_.restart();
  }

  MeshHandle& engine_;
  Timer stock_timer_;
  Timer roster_timer_;
  Timer upload_timer_;
  Timer watch_timer_;
  Timer announce_timer_;
  bool announced_ = false;
  std::chrono::seconds stock_interval_ = kPause;
  std::chrono::seconds upload_interval_ = kRestingInterval;
  int failures_ = 0;
  std::int64_t confirmation_cursor_ = 0;
};

}  // namespace

void run_mesh_cloud_cycle(MeshHandle& engine, std::uint16_t port) {
  CloudCycle cycle(engine);
  while (worker_wait(kPause, engine.stop.get_token())) {
    engine.peers.announce(port);
    cycle.pass();
  }
}

}  // namespace pos::mesh
