// What other threads ask of the engine thread, which alone touches the replica.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <stop_token>
#include <variant>
#include <vector>

#include "coordinator/state.h"
#include "mesh/replica/message.h"

namespace pos::mesh {

// A sale, a command or a read for the replicated state. Only the leader takes it.
struct Submit {
  Json body;
  std::promise<Json> reply;
};

// Work on this counter's own copy of the state, which it must only read.
using Local = std::packaged_task<void(coordinator::CoordinatorState&)>;

// The roster as the cloud knows it.
using Members = std::vector<coordinator::Member>;

// How the sending of a consensus message ended.
struct Delivery {
  std::uint64_t peer = 0;
  bool carried_snapshot = false;
  bool delivered = false;
};

// The owner's word that the shop goes on without what no copy of its log holds. Answered with the time of
// the newest sale that this counter's copy held, if any.
struct GoOn {
  std::promise<std::optional<std::string>> done;
};

using EngineRequest = std::variant<Submit, Local, Members, RaftMessage, Delivery, GoOn>;

// The bounded queue into the engine thread. Senders never wait.
class EngineChannel {
 public:
  enum class Outcome { kSent, kFull, kTooManyBytes, kClosed };

  Outcome send(EngineRequest request);

  // None at the deadline, or once a stop is asked for.
  std::optional<EngineRequest> receive(std::chrono::steady_clock::time_point deadline,
                                       const std::stop_token& stop);

  // Drops what is queued, which releases those who wait for it.
  void close();

 private:
  std::mutex mutex_;
  std::condition_variable_any arrived_;
  std::deque<EngineRequest> queue_;
  std::size_t raft_bytes_ = 0;
  bool closed_ = false;
};

}  // namespace pos::mesh
