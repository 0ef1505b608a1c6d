// Whether a counter whose log names only itself is alone, as its log says, or holds an old copy of a shop
// that has grown since: a copy from before the other counters joined names only this counter too.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>

#include "mesh/heard_standings.h"

namespace pos::mesh {

enum class LoneLog {
  kListening,  // just started, and no other counter heard of yet
  kAlone,      // it leads its log, as the shop's
  kDoubted,    // the shop names others, and they have not all told how their logs stand: it does not lead
  kBehind,     // another counter's log reaches further: this one is an old copy
};

class LoneLogCheck {
 public:
  using Clock = std::chrono::steady_clock;
  using ToldLately = std::function<std::optional<Standing>(std::uint64_t node)>;

  explicit LoneLogCheck(Clock::time_point started) : started_(started) {}

  // `others` are the other counters that the shop names now. A counter that told of a log reaching no further
  // than this one's is not asked again; one that never tells (switched off, cut off, or of the version
  // before, which tells nothing) may hold more of the shop's log, and keeps this one doubted for as long as
  // it is silent.
  LoneLog judge(const std::set<std::uint64_t>& others, LogPosition own, const ToldLately& told,
                Clock::time_point now);

  // Whether the last judgement has doubted the log for longer than an election and the others' answers take.
  bool doubted_for_long(Clock::time_point now) const;

 private:
  Clock::time_point started_;
  std::optional<Clock::time_point> doubted_since_;
  std::set<std::uint64_t> behind_;  // counters that told of a log reaching no further than this one's
};

}  // namespace pos::mesh
