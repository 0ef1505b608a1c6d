/*
 * Decides which adverts are looked at: a node on either list passes free, and only one on neither
 * spends from an allowance that refills with time.
 */
#include "mesh/known_counters.h"

#include <algorithm>

namespace pos::mesh {
bool KnownCounters::know(std::uint64_t node) {
  const std::lock_guard lock(mutex_);
  return known_.insert(node).second;
}

bool KnownCounters::knows(std::uint64_t node) {
  const std::lock_guard lock(mutex_);
  return known_.contains(node) || std::ranges::count(others_, node) != 0;
}

bool KnownCounters::may_hear(std::uint64_t node, Clock::time_point now) {
  const std::lock_guard lock(mutex_);
  if (known_.contains(node) || std::ranges::count(others_, node) != 0) return true;
  const std::chrono::duration<double> since = now - refilled_;
  allowance_ = std::min(kNewOthersAtOnce, allowance_ + since.count() * kNewOthersASecond);
  refilled_ = now;
  // A refusal keeps its fraction: 2.5 s after running out the allowance is 0.5, and another 2.5 s
  // makes the 1 needed.
  if (allowance_ < 1) return false;
  allowance_ -= 1;
  others_.push_back(node);
  if (others_.size() > kOthersRemembered) others_.pop_front();
  return true;
}

}  // namespace pos::mesh
