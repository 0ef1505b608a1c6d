// A shop whose counters are all on and reach each other, and still none can lead: every copy of the shop's
// log went back (put back from backups, or set aside as damaged), and no vote can be shown to be safe.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "mesh/replica/reach.h"

namespace pos::mesh {

// How a counter tells that its copy of the log stands.
struct Standing {
  bool gone_back = false;
  LogPosition last;
};

// Whether the owner may let the shop go on from this counter's copy, accepting that what no copy holds is
// lost: it went back, every other voter of the shop has told how it stands (none is merely off, nor of a
// version that cannot tell), and no other copy that went back reaches further. A copy that did not go back
// may reach further: it leads with this one's vote.
bool may_go_on_from(const Standing& own, const std::vector<std::optional<Standing>>& others);

// How the other counters told that they stand, and when. Any thread may call it.
class HeardStandings {
 public:
  using Clock = std::chrono::steady_clock;

  void heard(std::uint64_t node, const Standing& standing) {
    const std::lock_guard lock(mutex_);
    heard_[node] = {standing, Clock::now()};
  }

  // What the counter told at most `within` ago.
  std::optional<Standing> told_within(std::uint64_t node, Clock::duration within) const {
    const std::lock_guard lock(mutex_);
    const auto found = heard_.find(node);
    if (found == heard_.end() || Clock::now() - found->second.second > within) return std::nullopt;
    return found->second.first;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::uint64_t, std::pair<Standing, Clock::time_point>> heard_;
};

}  // namespace pos::mesh
