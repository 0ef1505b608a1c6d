// The word that a counter waits for after each start. Any start may be of a copy of the whole PC put back,
// its settings folder too, that nothing has found yet: it may have lost votes that it gave and entries that
// it acknowledged, and only the counters that heard it since the copy was taken can tell. Until a leader
// reaches it, or every other voter of its log has told it in this run what it remembers of it, it neither
// stands nor votes: a voter whose log is behind would otherwise elect the copy beside a leader that the
// copy's lost vote made, in the same term.
#include "base/debug_log.h"
#include "mesh/replica/raft_node.h"
#include "mesh/replica/replica.h"

namespace pos::mesh {

bool Replica::awaits_word_of_its_copy() const {
  if (vouched_) return false;
  for (const auto voter : membership_.voters) {
    if (voter != node_id_ && !heard_this_run_.contains(voter)) return true;
  }
  return false;
}

// A voter's answer at "/contact" tells what it remembers, as its messages do.
void Replica::hear_at_contact(std::uint64_t node, const std::string& seen) {
  if (node == node_id_) return;
  hear_what_others_saw(node, seen);
  note_word_of(node, seen);
}

std::string Replica::what_it_saw() const {
  return sightings_.told_with(node_id_, own_sighting());
}

// A counter that is its log's only voter needs nobody's word; the counters that join it later never knew it
// before.
void Replica::keep_the_word_it_needs_none_for() {
  if (!vouched_ && !awaits_word_of_its_copy()) vouch("only voter");
}

// Once taken in: the sender's word counts only after what it remembers of this counter was weighed.
void Replica::note_word_of(std::uint64_t sender, const std::string& seen) {
  if (vouched_ || seen.empty() || !membership_.voters.contains(sender)) return;
  heard_this_run_.insert(sender);
  if (!awaits_word_of_its_copy()) vouch("voters");
}

// A leader of this counter's term or a later one reached it: it follows that leader's log from here, and the
// rules for a log that went back take over if it finds that this one did.
void Replica::take_the_leaders_word(const raftpb::Message& message) {
  using namespace raftpb;
  const auto type = message.type();
  if (vouched_ || !(type == MsgApp || type == MsgHeartbeat || type == MsgSnap)) return;
  const auto status = node_->status();
  if (status.leader() == message.from() && status.hard_state().term() == message.term()) vouch("leader");
}

// In a shop of two the other voter holds every entry that both confirmed, so the vote is safe whatever this
// copy lost. A log that names only this counter waits for no word: the rules for it hold it back.
bool Replica::may_vote_before_word(const raftpb::Message& request) const {
  const auto& voters = membership_.voters;
  return voters.size() == 2 && voters.contains(node_id_) && voters.contains(request.from());
}

void Replica::vouch(std::string_view by) {
  vouched_ = true;
  write_debug_entry("mesh.start.vouched",
                    Json::object({{"by", std::string(by)}, {"lastIndex", last_index_}}));
}

}  // namespace pos::mesh
