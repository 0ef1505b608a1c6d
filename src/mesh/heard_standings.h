// What the other counters told, at "/contact", of how their copies of the shop's log stand: asked while this
// counter's copy went back and none leads, while a log that names only this counter is doubted, and after a
// start while the counter waits for the word on its copy and none leads.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mesh/replica/reach.h"

namespace pos::mesh {

// How a counter tells that its copy of the log stands.
struct Standing {
  bool gone_back = false;
  LogPosition last;
};

// How the other counters told that they stand, and when, and which counters are to be asked. Any thread may
// call it.
class HeardStandings {
 public:
  using Clock = std::chrono::steady_clock;

  // The counters whose standing the engine waits for, which the standings thread asks: the other voters of
  // its copy of the log, which may have joined after this counter's enrolment record was fetched.
  void ask_about(std::vector<std::uint64_t> nodes) {
    const std::lock_guard lock(mutex_);
    asked_about_ = std::move(nodes);
  }

  std::vector<std::uint64_t> asked_about() const {
    const std::lock_guard lock(mutex_);
    return asked_about_;
  }

  // `seen`: what the counter remembers of each counter's run, as its consensus messages carry it; the version
  // before tells none.
  void heard(std::uint64_t node, const Standing& standing, std::string seen = {}) {
    const std::lock_guard lock(mutex_);
    heard_[node] = {standing, Clock::now()};
    if (!seen.empty()) seen_[node] = std::move(seen);
  }

  // What the counters told of each counter's run since this was last called, for the engine to weigh.
  std::map<std::uint64_t, std::string> take_what_they_saw() {
    const std::lock_guard lock(mutex_);
    return std::exchange(seen_, {});
  }

  // What this counter remembers of each counter's run, which the engine keeps here for its own answer.
  void tell_what_it_saw(std::string seen) {
    const std::lock_guard lock(mutex_);
    own_seen_ = std::move(seen);
  }
  std::string what_it_saw() const {
    const std::lock_guard lock(mutex_);
    return own_seen_;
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
  std::vector<std::uint64_t> asked_about_;
  std::map<std::uint64_t, std::pair<Standing, Clock::time_point>> heard_;
  std::map<std::uint64_t, std::string> seen_;
  std::string own_seen_;
};

}  // namespace pos::mesh
