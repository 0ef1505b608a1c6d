// What the counters tell each other of their runs beside every consensus message, and how far this log once
// reached: a counter told of itself more than it holds went back, though nothing at its start showed it.
#include <algorithm>

#include "base/debug_log.h"
#include "mesh/replica/replica.h"

namespace pos::mesh {

// How far this log reaches, as far as this counter can tell: no further than it holds once it went back and
// lost track of where it once reached.
Sighting Replica::own_sighting() const {
  const LogPosition last{last_term_, last_index_};
  const auto reach = reach_ ? reach_->widened(hard_term_, last) : Reach{starts_, hard_term_, last};
  return {starts_, run_, reach.vote_term, reach.last};
}

Sighting Replica::sighting_of(std::uint64_t node) const {
  if (node == node_id_) return own_sighting();
  const auto* remembered = sightings_.find(node);
  return remembered != nullptr ? *remembered : Sighting{};
}

// Written before any message that follows from the log or the vote is sent.
void Replica::keep_reach() {
  if (!reach_) return;
  reach_ = reach_->widened(hard_term_, {last_term_, last_index_});
  if (reach_file_.empty() || reach_ == reach_written_) return;
  try {
    write_reach(reach_file_, *reach_);
    reach_written_ = reach_;
  } catch (const std::exception& failure) {
    // Figures left behind from earlier in this run would tell a copy put back later too little.
    std::error_code ignored;
    std::filesystem::remove(reach_file_, ignored);
    note_settings_trouble(failure);
  }
}

// Takes what the sender remembers of each counter's run, and tells whether the sender itself now tells less
// of its own than this counter remembers of it: then its log went back, and it must not lead. A counter that
// finds the same of itself went back.
bool Replica::hear_what_others_saw(std::uint64_t sender, const std::string& seen) {
  if (seen.empty() || !(membership_.contains(sender) || hears_the_shop_beyond_its_log())) return false;
  const auto heard = read_sightings(seen);
  if (const auto mine = heard.find(node_id_); mine != heard.end()) {
    if (own_sighting().falls_short_of(mine->second)) notice_gone_back_from(mine->second);
    told_of_me_.vote_term = std::max(told_of_me_.vote_term, mine->second.vote_term);
    told_of_me_.last = std::max(told_of_me_.last, mine->second.last);
  }
  const auto told = heard.find(sender);
  const auto* remembered = sightings_.find(sender);
  const bool sender_went_back =
      told != heard.end() && remembered != nullptr && told->second.falls_short_of(*remembered);
  const auto remember = [&](std::uint64_t node) { return node != node_id_ && membership_.contains(node); };
  if (sightings_.merge(heard, remember)) sightings_changed_ = true;
  return sender_went_back;
}

// The settings folder may have gone back with the data folder, so how far the log once reached is unknown.
// This start counts as a new one from here on, so that the figures left in the settings folder are never
// believed again.
void Replica::notice_gone_back_from(const Sighting& told) {
  const bool start_repeated = told.starts > starts_ || (told.starts == starts_ && told.run != run_);
  if (gone_back_at_ && !reach_ && !start_repeated) return;  // known already
  write_debug_entry("mesh.log.gone_back", Json::object({{"starts", starts_},
                                                        {"startsSeen", told.starts},
                                                        {"lastIndex", last_index_},
                                                        {"lastIndexSeen", told.last.index}}));
  reach_.reset();
  notice_gone_back();
  starts_ = std::max(starts_, told.starts) + 1;
  store_starts();
}

}  // namespace pos::mesh
