// The engine's side of a log that names only this counter: whether it is the shop's log or an old copy of a
// shop that has grown since, which names only this counter too. The shop says which: its enrolment and the
// cloud's roster, and the adverts and messages of the counters that this one then asks how their logs stand.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "coordinator/records.h"
#include "mesh/handle.h"
#include "mesh/lone_log.h"
#include "mesh/replica/replica.h"

namespace pos::mesh {

// Used by the engine thread alone.
class LoneCounter {
 public:
  using Clock = std::chrono::steady_clock;

  LoneCounter(MeshHandle& handle, Replica& replica, Clock::time_point started)
      : handle_(handle), replica_(replica), lone_log_(started) {}

  // A log that names only this counter is the shop's only while no other counter holds more of it. Until the
  // others that the shop names have told how they stand, this counter does not lead, and bills offline. A
  // counter that is alone and was put back tells the owner. `roster` is the cloud's as the engine last took
  // it, `senders` the counters whose messages it took.
  void judge(const std::vector<coordinator::Member>& roster, const std::set<std::uint64_t>& senders,
             Clock::time_point now);

  // A log that names only this counter hears of the shop's other counters before the roster keeper adds them
  // to it: the next judgement gathers them afresh.
  void hear_of_a_new_roster() { named_at_.reset(); }

  // Why this counter does not lead, once the shop's other counters have been silent for long; "" otherwise.
  std::string notice(Clock::time_point now) const;

  // The other counters of the shop, as last gathered.
  const std::set<std::uint64_t>& shop_names() const { return shop_names_; }

 private:
  const std::set<std::uint64_t>& gather_shop_names(const std::vector<coordinator::Member>& roster,
                                                   const std::set<std::uint64_t>& senders,
                                                   Clock::time_point now);

  MeshHandle& handle_;
  Replica& replica_;
  LoneLogCheck lone_log_;
  std::set<std::uint64_t> enrolled_;
  std::set<std::uint64_t> shop_names_;
  std::optional<Clock::time_point> named_at_;
  std::optional<Clock::time_point> alone_since_;
  bool put_back_told_ = false;
};

}  // namespace pos::mesh
