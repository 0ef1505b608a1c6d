// A log that names only this counter: the shop's whole log while the counter is alone, but an old copy when
// the shop has grown since the copy was taken.
#include <utility>

#include "base/debug_log.h"
#include "mesh/replica/raft_node.h"
#include "mesh/replica/replica.h"

namespace pos::mesh {

bool Replica::log_names_only_itself() const {
  return membership_.voters == std::set{node_id_} && membership_.learners.empty();
}

// A log that names only this counter and went back leads nothing of the shop's, even while the library still
// counts it as leader, until the shop's leader reaches it.
bool Replica::may_lead() const {
  return !holding_off_ && !(gone_back_at_ && log_names_only_itself());
}

bool Replica::is_alone() const {
  return log_names_only_itself() && !others_heard_of_;
}

// A log that names only this counter, of a shop whose roster names others: a message of theirs is worth
// taking.
bool Replica::hears_the_shop_beyond_its_log() const {
  return log_names_only_itself() && others_heard_of_;
}

// A data folder put back alone left the settings folder's figures true; a whole PC put back did not.
void Replica::learn_that_the_shop_reaches_further() {
  others_heard_of_ = true;
  if (gone_back_at_) return;
  write_debug_entry("mesh.log.not_alone",
                    Json::object({{"lastIndex", last_index_}, {"lastTerm", last_term_}}));
  if (std::exchange(put_back_alone_, false)) {
    notice_gone_back();
  } else {
    notice_gone_back_while_running();
  }
}

// Whether another counter leads in a later term, or stands with a log that reaches further: either needs a
// log of more members than this one. A counter that joined has the first log, which reaches no further.
bool Replica::shows_a_longer_log(const raftpb::Message& message) const {
  using namespace raftpb;
  const auto type = message.type();
  if (type == MsgApp || type == MsgHeartbeat || type == MsgSnap) return message.term() > term();
  if (type == MsgPreVote || type == MsgVote)
    return LogPosition{message.logterm(), message.index()} > LogPosition{last_term_, last_index_};
  return false;
}

}  // namespace pos::mesh
