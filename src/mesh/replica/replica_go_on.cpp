// The owner's step, for a shop whose every counter is on while none can lead: it goes on from the copy of the
// log that reaches furthest, without what no copy holds.
#include <algorithm>

#include "base/debug_log.h"
#include "mesh/replica/replica.h"
#include "mesh/replica/replica_file.h"
#include "mesh/replica/replica_meta_keys.h"

namespace pos::mesh {

// Written in this order so that a stop in between leaves the counter gone back, never voting in an old term.
void Replica::go_on_without_what_was_lost() {
  require(gone_back_at_.has_value(), "This counter's copy of the shop's log did not go back");
  const auto vote_term = highest_term_heard_of();
  // It goes on telling as much of itself as it ever told, or the others would find it gone back again.
  const auto last = std::max(own_sighting().last, told_of_me_.last);
  write_debug_entry(
      "mesh.log.gone_on",
      Json::object({{"lastIndex", last_index_}, {"reachedIndex", last.index}, {"voteTerm", vote_term}}));
  file_->write_number(meta::kForgivenTerm, last.term);
  file_->write_number(meta::kForgivenIndex, last.index);
  raise_term_above(vote_term);
  drop_the_mark();
  reach_ = Reach{starts_, vote_term, last};
  keep_reach();
}

std::optional<Time> Replica::newest_entry_stored_at() {
  return file_->newest_entry_stored_at();
}

}  // namespace pos::mesh
