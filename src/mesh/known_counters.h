#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>

namespace pos::mesh {

// Which counters' adverts the mesh's browsing looks at. Anyone on the shop's network can advertise made-up
// counters of the mesh's form, and each one looked at costs a resolution, so the counters that the shop
// names, or that proved to hold the mesh's credential, are looked at whenever they are heard, and others a
// few new ones a second. A counter whose roster is old, as one put back from a copy, still finds those that
// joined since: at once on a quiet network, and beside a flood once the cloud names them or they write to it.
// Any thread may call it.
class KnownCounters {
 public:
  using Clock = std::chrono::steady_clock;

  explicit KnownCounters(Clock::time_point now = Clock::now()) : refilled_(now) {}

  // Looked at always from now on. True when it was not so before.
  bool know(std::uint64_t node);

  // Whether an advert of the node is to be looked at now. One let in outside those known is looked at again
  // while it is among the last few let in.
  bool may_hear(std::uint64_t node, Clock::time_point now = Clock::now());

 private:
  // A shop has a few counters, each heard again within seconds, so a counter new to this one waits little
  // even when its name comes among a stranger's thousands.
  static constexpr double kNewOthersAtOnce = 16;
  static constexpr double kNewOthersASecond = 2;
  static constexpr std::size_t kOthersRemembered = 32;

  std::mutex mutex_;
  std::set<std::uint64_t> known_;
  std::deque<std::uint64_t> others_;     // lately let in, the newest last
  double allowance_ = kNewOthersAtOnce;  // of new others, refilled as time goes
  Clock::time_point refilled_;
};

}  // namespace pos::mesh
