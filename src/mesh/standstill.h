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

// How the other counters told that they stand, and when, and which counters are to be asked. Any thread may
// call it.
class HeardStandings {
 public:
  using Clock = std::chrono::steady_clock;

  // The counters whose standing the engine waits for: the other voters of its copy of the log, which may
  // have joined after this counter's enrolment record was fetched.
  void await(std::vector<std::uint64_t> nodes) {
    const std::lock_guard lock(mutex_);
    awaited_ = std::move(nodes);
  }

  std::vector<std::uint64_t> awaited() const {
    const std::lock_guard lock(mutex_);
    return awaited_;
  }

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
  std::vector<std::uint64_t> awaited_;
  std::map<std::uint64_t, std::pair<Standing, Clock::time_point>> heard_;
};

}  // namespace pos::mesh
