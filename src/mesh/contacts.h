// The other counters that this one has heard from: a consensus message from one, or any answer to a request.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>

namespace pos::mesh {

// Any thread may call it.
class HeardCounters {
 public:
  using Clock = std::chrono::steady_clock;

  void heard(std::uint64_t node) {
    const std::lock_guard lock(mutex_);
    heard_.insert(node);
    last_heard_[node] = Clock::now();
  }

  bool contains(std::uint64_t node) const {
    const std::lock_guard lock(mutex_);
    return heard_.contains(node);
  }

  // Whether the counter was heard at most `within` ago, whatever the passes have taken since.
  bool heard_within(std::uint64_t node, Clock::duration within) const {
    const std::lock_guard lock(mutex_);
    const auto last = last_heard_.find(node);
    return last != last_heard_.end() && Clock::now() - last->second <= within;
  }

  // Those heard since the last call.
  std::set<std::uint64_t> take() {
    const std::lock_guard lock(mutex_);
    return std::exchange(heard_, {});
  }

 private:
  mutable std::mutex mutex_;
  std::set<std::uint64_t> heard_;
  std::map<std::uint64_t, Clock::time_point> last_heard_;
};

}  // namespace pos::mesh
