/*
 * Weighs this counter's log against what the others told, and remembers which reached no further,
 * so that later judgements need not ask them again.
 */
#include "mesh/lone_log.h"

#include "base/debug_log.h"
#include "mesh/replica/restore_timings.h"

namespace pos::mesh {

LoneLog LoneLogCheck::judge(const std::set<std::uint64_t>& others, LogPosition own, const ToldLately& told,
                            Clock::time_point now) {
  std::set<std::uint64_t> unsure;
  for (const auto node : others) {
    if (behind_.contains(node)) continue;
    if (const auto standing = told(node)) {
      // With this log at {3, 40}, one at {3, 41} ends the judgement here, while one at {3, 40}
      // counts as no further.
      if (standing->last > own) return LoneLog::kBehind;
      behind_.insert(node);
    } else {
      unsure.insert(node);
    }
  }
  if (unsure.empty()) {
    doubted_since_.reset();
    // Once one counter has told of a log no further than this one, the listening is over, even
    // right after the start.
    return behind_.empty() && now - started_ < kListenFirst ? LoneLog::kListening : LoneLog::kAlone;
  }
  if (!doubted_since_) {
    doubted_since_ = now;
    write_debug_entry("mesh.log.others_silent", Json::object({{"counters", unsure.size()}}));
  }
  return LoneLog::kDoubted;
}

bool LoneLogCheck::doubted_for_long(Clock::time_point now) const {
  return doubted_since_ && now - *doubted_since_ >= kDoubtAtMost;
}

}  // namespace pos::mesh
