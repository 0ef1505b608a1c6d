// What the counters of a mesh remember of each other's runs. No backup of a counter's PC holds what the
// others saw of it, so a counter put back whole (its settings folder too), or from a copy taken while it ran,
// tells of itself less than they remember: an earlier start, or a log that reaches less far than it told.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "mesh/replica/reach.h"

namespace pos::mesh {
namespace binding {
class Sightings;
}

struct Sighting {
  std::uint64_t starts = 0;  // of its log, counted at every start
  std::uint64_t run = 0;     // drawn at each start, so that a start counted twice is told apart
  // How far its log had reached on its disk when it told it (see reach.h).
  std::uint64_t vote_term = 0;
  LogPosition last;

  bool operator==(const Sighting&) const = default;

  // Whether a counter that tells this of itself now has gone back from `earlier`, what it told before (as
  // another counter remembers it). Every genuine start counts one more, and how far a log has reached only
  // grows.
  bool falls_short_of(const Sighting& earlier) const {
    return earlier.starts > starts || (earlier.starts == starts && earlier.run != run) ||
           earlier.vote_term > vote_term || earlier.last > last;
  }
};

using HeardSightings = std::map<std::uint64_t, Sighting>;

// Read from what a message carries; nothing when it carries nothing readable, as from the version before.
HeardSightings read_sightings(std::string_view bytes);

class Sightings {
 public:
  // As the replica file keeps them.
  static Sightings restore(const binding::Sightings& stored);
  binding::Sightings stored() const;

  const Sighting* find(std::uint64_t node) const;

  // The highest term in which any counter remembered here may have voted.
  std::uint64_t highest_vote_term() const;

  // Keeps, of each counter that `remember` lets through, the latest start heard of and the furthest reach.
  // Returns whether anything changed.
  bool merge(const HeardSightings& heard, const std::function<bool(std::uint64_t)>& remember);

  // What goes out beside a message: all that is remembered, and this counter's own run as it stands.
  std::string told_with(std::uint64_t node, const Sighting& own) const;

 private:
  HeardSightings counters_;
};

}  // namespace pos::mesh
