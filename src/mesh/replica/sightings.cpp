/*
 * Folds what counters tell of their runs into one record per counter, and turns those records into
 * protobuf messages and back. Bytes heard are decoded by read_sightings and then folded in by
 * merge, which never lowers a count, a term or a position. What goes out and what is stored share
 * encode, and what is heard and what is restored share decode, so both meet the same limits.
 */
#include "mesh/replica/sightings.h"

#include <algorithm>

#include "mesh/replica/raft_node.h"

namespace pos::mesh {
namespace {

// A shop has a few counters; more than this are not worth carrying.
constexpr std::size_t kMostCounters = 64;

binding::Sightings encode(const HeardSightings& counters) {
  binding::Sightings message;
  for (const auto& [node, sighting] : counters) {
    auto& counter = *message.add_counters();
    counter.set_node(node);
    counter.set_starts(sighting.starts);
    counter.set_run(sighting.run);
    counter.set_vote_term(sighting.vote_term);
    counter.set_last_term(sighting.last.term);
    counter.set_last_index(sighting.last.index);
  }
  return message;
}

// Node 0 is passed over. Once 64 counters are held the rest are skipped, even a repeat of one
// already held; below that, a repeat replaces the earlier record.
HeardSightings decode(const binding::Sightings& message) {
  HeardSightings heard;
  for (const auto& counter : message.counters()) {
    if (counter.node() == 0 || heard.size() >= kMostCounters) continue;
    heard[counter.node()] = {
        counter.starts(), counter.run(), counter.vote_term(), {counter.last_term(), counter.last_index()}};
  }
  return heard;
}

}  // namespace

HeardSightings read_sightings(std::string_view bytes) {
  binding::Sightings message;
  if (bytes.empty() || !message.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) return {};
  return decode(message);
}

Sightings Sightings::restore(const binding::Sightings& stored) {
  Sightings sightings;
  sightings.counters_ = decode(stored);
  return sightings;
}

binding::Sightings Sightings::stored() const {
  return encode(counters_);
}

const Sighting* Sightings::find(std::uint64_t node) const {
  const auto found = counters_.find(node);
  return found == counters_.end() ? nullptr : &found->second;
}

std::uint64_t Sightings::highest_vote_term() const {
  std::uint64_t term = 0;
  for (const auto& [node, sighting] : counters_) term = std::max(term, sighting.vote_term);
  return term;
}

bool Sightings::merge(const HeardSightings& heard, const std::function<bool(std::uint64_t)>& remember) {
  bool changed = false;
  for (const auto& [node, sighting] : heard) {
    if (!remember(node)) continue;
    // A new record already equals what was heard, so the comparison below sees no change: is_new
    // reports it.
    auto [known, is_new] = counters_.try_emplace(node, sighting);
    const Sighting before = known->second;
    // A start counted twice keeps the run heard first: the later one is the copy.
    if (sighting.starts > known->second.starts) {
      known->second.starts = sighting.starts;
      known->second.run = sighting.run;
    }
    known->second.vote_term = std::max(known->second.vote_term, sighting.vote_term);
    known->second.last = std::max(known->second.last, sighting.last);
    changed = changed || is_new || known->second != before;
  }
  return changed;
}

// Works on a copy, so the own run is never remembered here; it replaces any record of the node,
// even one that reaches further.
std::string Sightings::told_with(std::uint64_t node, const Sighting& own) const {
  auto counters = counters_;
  counters[node] = own;
  return encode(counters).SerializeAsString();
}

}  // namespace pos::mesh
