// The mark of a log that went back in time: how it is set, what a counter that bears it may do, and how it
// goes. Such a log may have lost entries that counted as stored, and votes that it gave.
#include <algorithm>

#include "base/debug_log.h"
#include "mesh/replica/replica.h"
#include "mesh/replica/replica_file.h"
#include "mesh/replica/replica_meta_keys.h"
#include "mesh/replica/restore_timings.h"

namespace pos::mesh {
namespace {

// The replica has no clock: it counts the engine's ticks.
constexpr int kStandAgainAfterTicks = static_cast<int>(kStandAgainAfter / kConsensusTick);

}  // namespace

// What a message tells of this counter's copy of the log, and of the sender's, taken before the node sees
// it; returns whether the node takes it. A leader sends a heartbeat with a commit no greater than what this
// counter said it stored. One beyond the log shows that the log went back; the library would take its commit
// blindly, and panic.
bool Replica::take_in_what_it_tells(raftpb::Message& message, const std::string& seen,
                                    const std::string& prior_entry) {
  if (hears_the_shop_beyond_its_log() && shows_a_longer_log(message)) learn_that_the_shop_reaches_further();
  const bool sender_went_back = hear_what_others_saw(message.from(), seen);
  note_word_of(message.from(), seen);
  if (!keeps_to_one_history(message, prior_entry)) return false;
  const bool is_heartbeat = message.type() == raftpb::MsgHeartbeat;
  if (is_heartbeat && message.commit() > last_index_ &&
      message.term() >= node_->status().hard_state().term() &&
      (membership_.contains(message.from()) || hears_the_shop_beyond_its_log()))
    notice_gone_back_while_running();
  if (is_heartbeat && gone_back_at_) message.set_commit(commit_known_to_match(message));
  const bool asks_for_vote = message.type() == raftpb::MsgPreVote || message.type() == raftpb::MsgVote;
  if (asks_for_vote && sender_went_back) return false;
  if (gone_back_at_ && asks_for_vote && !may_vote_for(message)) return false;
  if (asks_for_vote && awaits_word_of_its_copy() && !may_vote_before_word(message)) return false;
  return true;
}

void Replica::notice_gone_back() {
  if (gone_back_at_) return;
  gone_back_at_ = last_index_;
  file_->write_number(meta::kGoneBack, last_index_ + 1);
  // A leader that finds that its log went back (a copy that won a term in which it had voted) leads no more:
  // its node starts again from the file, as a follower.
  if (node_ && node_->status().leader() == node_id_) start_node();
}

// The checks at start found nothing, so the settings folder went back with the log (a whole PC put back): how
// far the log once reached is as old as the log, and is never believed again.
void Replica::notice_gone_back_while_running() {
  if (gone_back_at_) return;
  reach_.reset();
  std::error_code ignored;
  if (!reach_file_.empty()) std::filesystem::remove(reach_file_, ignored);
  notice_gone_back();
}

// In a shop of two, the other voter holds every entry that was ever confirmed, since each needed both. In a
// larger shop, a candidate whose log reaches as far as this one once reached holds all that this one helped
// confirm; the vote itself is given only in a term in which this counter never voted.
bool Replica::may_vote_for(const raftpb::Message& request) const {
  const auto& voters = membership_.voters;
  if (voters.size() == 2 && voters.contains(node_id_) && voters.contains(request.from())) return true;
  // A copy from before the other counter joined names only this one; the shop's rosters tell the shop's size.
  if (hears_the_shop_beyond_its_log() && shops_other_counter_ == request.from()) return true;
  if (!reach_) return false;
  return LogPosition{request.logterm(), request.index()} >= reach_->last &&
         (request.type() == raftpb::MsgPreVote || request.term() > reach_->vote_term);
}

// A leader counts on its heartbeats to carry the commit once a follower holds all its entries, so that a lost
// append holds nothing up for long. A log that went back takes it as far as it has told this leader that its
// log matches the leader's, which the leader's own count of it may overstate.
std::uint64_t Replica::commit_known_to_match(const raftpb::Message& heartbeat) const {
  const auto [term, index] = matched_;
  return term == heartbeat.term() ? std::min(heartbeat.commit(), index) : 0;
}

// An entry of the leader's term past the point where the log went back came from that leader and matches its
// log, which holds every entry that was ever committed.
void Replica::check_caught_up(std::uint64_t index, std::uint64_t term) {
  if (!gone_back_at_ || index <= *gone_back_at_ || term != node_->status().hard_state().term()) return;
  drop_the_mark();
  if (!reach_) reach_ = Reach{starts_, hard_term_, {last_term_, last_index_}};
}

// A copy that went back and has since taken again all that its settings folder saw it reach lacks nothing
// that it ever told the others it held: it may stand and vote as if it had never gone back, in a term above
// any in which it may have voted. Its mark would clear with the next leader's first entry, but there may be
// none: the other counters may have gone back too. So it waits only until no leader has been heard for a
// while.
void Replica::stand_again_if_whole() {
  ticks_without_leader_ = leader_id() == 0 ? ticks_without_leader_ + 1 : 0;
  if (!gone_back_at_ || !reach_ || ticks_without_leader_ < kStandAgainAfterTicks ||
      LogPosition{last_term_, last_index_} < reach_->last)
    return;
  write_debug_entry("mesh.log.whole_again",
                    Json::object({{"lastIndex", last_index_}, {"lastTerm", last_term_}}));
  raise_term_above(highest_term_heard_of());
  drop_the_mark();
  keep_reach();
}

void Replica::drop_the_mark() {
  gone_back_at_.reset();
  file_->write_number(meta::kGoneBack, 0);
}

// Any term in which this counter may have voted before its log went back, as far as the shop can tell.
std::uint64_t Replica::highest_term_heard_of() const {
  auto term =
      std::max({hard_term_, own_sighting().vote_term, told_of_me_.vote_term, sightings_.highest_vote_term()});
  return std::max(term, last_term_);
}

// As if a message of a later term had come: the node votes anew, and only in terms above `term`.
void Replica::raise_term_above(std::uint64_t term) {
  if (hard_term_ > term) return;
  binding::Ready batch;
  auto& hard = *batch.mutable_hard_state();
  hard.set_term(term + 1);
  hard.set_commit(node_->status().hard_state().commit());
  file_->store(batch);
  start_node();
}

}  // namespace pos::mesh
