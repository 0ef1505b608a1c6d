// What the rules for a log that went back keep beside the log, in the replica file's meta table: its starts,
// its mark, the owner's step, and what it remembers of the other counters.
#pragma once

#include <string_view>

namespace pos::mesh::meta {

inline constexpr std::string_view kStarts = "starts";
inline constexpr std::string_view kGoneBack = "gone_back";  // the index at which it was found, plus one
// How far the log had once reached when the owner let the shop go on without what it lacked.
inline constexpr std::string_view kForgivenTerm = "forgiven_term";
inline constexpr std::string_view kForgivenIndex = "forgiven_index";
// The latest start and the furthest reach heard of each counter (sightings.h).
inline constexpr std::string_view kSightings = "sightings";

}  // namespace pos::mesh::meta
