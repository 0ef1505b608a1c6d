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
// shop's worth at once and then one new one every five seconds. A counter whose roster is old, as one put
// back from a copy, still finds those that joined since: at once on a quiet network, and beside a flood once
// the cloud names them or they write to it. Any thread may call it.
class KnownCounters {
 public:
  using Clock = std::chrono::steady_clock;

  explicit KnownCounters(Clock::time_point now = Clock::now()) : refilled_(now) {}

  // Looked at always from now on. True when it was not so before.
  bool know(std::uint64_t node);

  // Whether an advert of the node is to be looked at now. One let in outside those known is looked at again
  // while it is among the last few let in.
  bool may_hear(std::uint64_t node, Clock::time_point now = Clock::now());

  // Whether an advert of the node is looked at now without counting among the new ones.
  bool knows(std::uint64_t node);

 private:
  // A shop has a few counters, and those new to this one come in at once on a quiet network. Beside a
  // stranger's thousands a new one's name is hardly ever among those let in, whatever the pace, and each let
  // in is resolved and asked after for good, so beside a flood a new counter is heard once the cloud names it
  // or it writes with the credential, and strangers' names trickle in.
  static constexpr double kNewOthersAtOnce = 16;
  static constexpr double kNewOthersASecond = 0.2;
  static constexpr std::size_t kOthersRemembered = 32;

  std::mutex mutex_;
  std::set<std::uint64_t> known_;
  std::deque<std::uint64_t> others_;     // lately let in, the newest last
  double allowance_ = kNewOthersAtOnce;  // of new others, refilled as time goes
  Clock::time_point refilled_;
};

}  // namespace pos::mesh
