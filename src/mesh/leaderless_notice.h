// What a counter whose copy of the shop's log went back (put back from a backup, or set aside as damaged)
// tells the owner while no counter leads. At first it asks for the shop's other counters to be turned on.
// Once every counter is on and reaches it, and still none can lead, the shop stands still: every copy went
// back, none holds all of the log, and no vote can be shown to be safe. Then the counter whose copy reaches
// furthest offers the owner's step, which lets the shop go on without what no copy holds.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mesh/heard_standings.h"

namespace pos::mesh {

// Whether the owner may let the shop go on from this counter's copy, accepting that what no copy holds is
// lost: it went back, every other voter of the shop has told how it stands (none is merely off, nor of a
// version that cannot tell), and no other copy that went back reaches further. A copy that did not go back
// may reach further: it leads with this one's vote.
bool may_go_on_from(const Standing& own, const std::vector<std::optional<Standing>>& others);

class LeaderlessNotice {
 public:
  using Clock = std::chrono::steady_clock;
  // What each other voter told lately, none for one not heard.
  using OthersTold = std::function<std::vector<std::optional<Standing>>()>;

  struct Told {
    std::string notice;  // empty while there is nothing to tell
    bool may_go_on = false;
  };

  // `leaderless`: this counter's copy went back and no counter leads. `others_told` is asked only then.
  Told judge(bool leaderless, LogPosition own, const OthersTold& others_told, Clock::time_point now);

  // After the owner's step: the waits start again.
  void start_afresh();

 private:
  std::optional<Clock::time_point> leaderless_since_;
  std::optional<Clock::time_point> all_told_since_;  // while none leads
};

}  // namespace pos::mesh
