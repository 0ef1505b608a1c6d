#include "mesh/consensus_loop.h"

#include "base/debug_log.h"
#include "coordinator/store.h"
#include "mesh/roster_keeper.h"
#include "mesh/senders.h"
#include "mesh/submissions.h"

namespace pos::mesh {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kTick{100};
// A mesh of one has no heartbeat to send or to miss.
constexpr std::chrono::milliseconds kSoloTick{1000};

void log_failure(std::string_view event, const std::exception& failure) {
  write_debug_entry(event, Json::object({{"error", failure.what()}}));
}

class ConsensusLoop {
 public:
  ConsensusLoop(MeshHandle& handle, Replica& replica, MessageSenders& senders)
      : handle_(handle),
        replica_(replica),
        senders_(senders),
        roster_(replica, handle.config.nodes, Clock::now()),
        submissions_(handle, replica) {}

  void drive() {
    const auto stop = handle_.stop.get_token();
    auto last_tick = Clock::now();
    while (!stop.stop_requested()) {
      settle();
      const auto next_tick = last_tick + (handle_.solo && handle_.leads() ? kSoloTick : kTick);
      if (auto request = handle_.requests.receive(next_tick, stop)) {
        std::visit([this](auto& kind) { take(std::move(kind)); }, *request);
      }
      if (Clock::now() >= next_tick) {
        replica_.tick();
        last_tick = Clock::now();
      }
    }
  }

 private:
  // Carries through all that the last request or tick has set in motion.
  void settle() {
    const bool solo = roster_.is_solo_member();
    if (solo && replica_.leader_id() != handle_.node_id) replica_.campaign_now();
    send_output();
    roster_.keep_up(Clock::now());
    send_output();
    handle_.solo = solo;
    handle_.seeded = coordinator::is_initialized(replica_.state().store);
    handle_.leader_id = replica_.leader_id();
    submissions_.answer_waiters();
    if (replica_.should_compact()) compact();
  }

  void send_output() {
    for (auto& message : replica_.process_ready()) senders_.send(std::move(message));
  }

  // The shop can go on selling on a longer log.
  void compact() {
    try {
      replica_.compact_log();
    } catch (const Error& failure) {
      log_failure("mesh.compaction.error", failure);
    }
  }

  void take(Submit request) { submissions_.take(std::move(request)); }
  void take(Local work) { work(replica_.state()); }
  void take(const Members& roster) { roster_.set_target(roster, Clock::now()); }
  void take(Delivery sent) { replica_.report_delivery(sent.peer, sent.carried_snapshot, sent.delivered); }

  void take(const RaftMessage& message) {
    roster_.heard_from(message.from, Clock::now());
    try {
      replica_.step_raft_message(message);
    } catch (const Error&) {
      // A message that cannot be taken counts as lost.
    }
  }

  MeshHandle& handle_;
  Replica& replica_;
  MessageSenders& senders_;
  RosterKeeper roster_;
  Submissions submissions_;
};

}  // namespace

void run_mesh_engine(MeshHandle& handle, Replica& replica) {
  MessageSenders senders(handle);
  try {
    ConsensusLoop(handle, replica, senders).drive();
  } catch (const std::exception& failure) {
    log_failure("mesh.engine.error", failure);
    handle.set_failure(failure.what());
  }
  handle.stop.request_stop();
  handle.requests.close();
}

}  // namespace pos::mesh
