// The other counters that this one has heard from: a consensus message from one, or any answer to a request.
#pragma once

#include <cstdint>
#include <mutex>
#include <set>

namespace pos::mesh {

// Any thread may call it.
class HeardCounters {
 public:
  void heard(std::uint64_t node) {
    const std::lock_guard lock(mutex_);
    heard_.insert(node);
  }

  bool contains(std::uint64_t node) const {
    const std::lock_guard lock(mutex_);
    return heard_.contains(node);
  }

  // Those heard since the last call.
  std::set<std::uint64_t> take() {
    const std::lock_guard lock(mutex_);
    return std::exchange(heard_, {});
  }

 private:
  mutable std::mutex mutex_;
  std::set<std::uint64_t> heard_;
};

}  // namespace pos::mesh
