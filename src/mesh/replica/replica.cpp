// Opening a replica, and the operations on its consensus node.
#include "mesh/replica/replica.h"

#include <fmt/core.h>

#include <algorithm>
#include <cstring>

#include "base/bytes.h"
#include "coordinator/forgetting.h"
#include "coordinator/recovery.h"
#include "mesh/replica/replica_file.h"
#include "mesh/replica/replica_meta_keys.h"

namespace pos::mesh {
namespace {

constexpr std::size_t kMaxProposalBytes = 16 << 20;

// Proposals, reads and hand-overs start on the leader; no counter sends them to another.
bool travels_between_counters(raftpb::MessageType type) {
  using namespace raftpb;
  return type == MsgApp || type == MsgAppResp || type == MsgHeartbeat || type == MsgHeartbeatResp ||
         type == MsgPreVote || type == MsgPreVoteResp || type == MsgVote || type == MsgVoteResp ||
         type == MsgSnap;
}

// A change that the consensus library cannot apply would stop this counter at every start once committed. A
// type that this side does not know is kept among the unknown fields.
void check_conf_change(const std::string& bytes) {
  const auto change = decode_message<raftpb::ConfChange>(bytes);
  require(change.unknown_fields().empty() && change.node_id() != 0, "Impossible consensus message");
}

// What the file holds passed its digest, or was written by the version before, which kept none.
coordinator::CoordinatorState import_stored_snapshot(ReplicaFile& file, const coordinator::Scope& scope) {
  const auto snapshot = file.read_snapshot();
  try {
    return coordinator::import_recovery_snapshot(scope, snapshot.data());
  } catch (const Error&) {
    throw file.unreadable("its snapshot");
  }
}

// Tells this run apart from another that counted as many starts: a copy of the PC put back whole.
std::uint64_t draw_run() {
  std::uint64_t run = 0;
  const auto bytes = random_bytes(sizeof run);
  std::memcpy(&run, bytes.data(), sizeof run);
  return run;
}

}  // namespace

Replica::Replica(const std::filesystem::path& file, const ReplicaIdentity& identity,
                 const coordinator::Scope& scope, const std::filesystem::path& start_mark, bool log_lost)
    : node_id_(identity.node_id),
      file_(std::make_unique<ReplicaFile>(file, identity)),
      state_(import_stored_snapshot(*file_, scope)),
      run_(draw_run()),
      sightings_(Sightings::restore(file_->read_sightings())),
      others_heard_of_(identity.others_enrolled) {
  coordinator::judge_a_copy_of_the_version_before(
      state_, read_conf_state(file_->read_snapshot().metadata().conf_state()).voters);
  if (const auto found = file_->read_number(meta::kGoneBack)) gone_back_at_ = found - 1;
  start_node();
  count_start(start_mark, log_lost);
  coordinator::retain_sale_results(state_);
}

Replica::~Replica() = default;

// The new node hands out the committed log again. The state skips what it has already applied.
void Replica::start_node() {
  const auto snapshot = file_->read_snapshot();
  const auto hard_state = file_->read_hard_state(snapshot.metadata());
  node_ = std::make_unique<RaftNode>();
  node_->apply_snapshot(snapshot);
  node_->set_hard_state(hard_state);
  last_index_ = snapshot.metadata().index();
  last_term_ = snapshot.metadata().term();
  hard_term_ = hard_state.term();
  file_->read_entries(snapshot.metadata(), [&](const raftpb::Entry& entry) {
    require(entry.type() != raftpb::EntryConfChangeV2 || entry.index() > hard_state.commit(),
            "Unexpected joint membership encoding");
    node_->append(entry);
    last_index_ = entry.index();
    last_term_ = entry.term();
  });
  // What was committed was stored before the commit was.
  if (hard_state.commit() > last_index_) throw file_->missing_entries(last_index_ + 1, hard_state.commit());
  node_->start(node_id_);
  adopt_snapshot(snapshot.metadata());
  change_pending_ = false;
  process_ready();
}

std::uint64_t Replica::leader_id() const {
  const auto leader = node_->status().leader();
  return leader == node_id_ && !may_lead() ? 0 : leader;
}

std::uint64_t Replica::term() const {
  return node_->status().hard_state().term();
}

bool Replica::is_leader() const {
  const auto status = node_->status();
  return status.leader() == node_id_ && status.hard_state().term() == applied_term_ && may_lead();
}

// A log that went back never stands for election: its requests for votes are never sent. It still counts
// time, so that it stops waiting for a leader that has gone and hears the next candidate. A fresh log has the
// counter that founded the shop as its only voter, which needs no vote to win: there it waits for the leader.
void Replica::tick() {
  keep_the_word_it_needs_none_for();
  if (holding_off_ || (gone_back_at_ && log_names_only_itself())) return;
  stand_again_if_whole();
  node_->tick();
}

void Replica::campaign_now() {
  if (!gone_back_at_ && !holding_off_ && !awaits_word_of_its_copy()) node_->campaign();
}

void Replica::propose_command(const coordinator::Proposal& proposal) {
  require(is_leader(), "Leader is changing; retry the same sale");
  const std::string text = to_json_text(proposal);
  require(text.size() <= kMaxProposalBytes, "Cluster operation is too large");
  node_->propose(text);
}

void Replica::request_read_index(const std::string& read_id) {
  require(is_leader(), "Shop counters are reconnecting");
  node_->read_index(read_id);
}

void Replica::propose_member_change(std::uint64_t node, bool promote) {
  if (!is_leader() || change_pending_ || membership_.voters.contains(node)) return;
  const bool is_learner = membership_.learners.contains(node);
  if (!promote) {
    if (!is_learner) propose_change(raftpb::ConfChangeAddLearnerNode, node);
    return;
  }
  require(is_learner, "Add a counter as learner before promotion");
  if (node_->matched_index(node) >= node_->status().hard_state().commit()) {
    propose_change(raftpb::ConfChangeAddNode, node);
  }
}

void Replica::propose_member_removal(std::uint64_t node) {
  if (is_leader() && !change_pending_) propose_change(raftpb::ConfChangeRemoveNode, node);
}

void Replica::propose_member_demotion(std::uint64_t node) {
  if (is_leader() && !change_pending_ && node != node_id_ && membership_.voters.contains(node))
    propose_change(raftpb::ConfChangeAddLearnerNode, node);
}

void Replica::propose_change(int type, std::uint64_t node) {
  raftpb::ConfChange change;
  change.set_type(static_cast<raftpb::ConfChangeType>(type));
  change.set_node_id(node);
  node_->propose(change);
  change_pending_ = true;
}

void Replica::step_raft_message(const RaftMessage& message) {
  auto decoded = decode_message<raftpb::Message>(message.bytes);
  check_message(decoded);
  if (!take_in_what_it_tells(decoded, message.seen, message.prior_entry)) return;
  try {
    node_->step(gone_back_at_ ? decoded.SerializeAsString() : message.bytes);
    take_the_leaders_word(decoded);
  } catch (const RaftPanic& panic) {
    start_node();
    if (gone_back_at_) {
      throw LogCannotFollow(fmt::format(
          "This counter's copy of the shop's log cannot follow the other counters' ({}). Close the program, keep "
          "the data folder as it is and call support.",
          panic.what()));
    }
    if (!is_alone()) notice_gone_back_while_running();
    throw;
  }
}

// Whatever would reach the file and then fail at every start is refused before the node sees it.
void Replica::check_message(const raftpb::Message& message) const {
  require(travels_between_counters(message.type()) && message.from() != 0 && message.from() != node_id_ &&
              message.term() != 0 && message.term() < INT64_MAX && message.unknown_fields().empty(),
          "Impossible consensus message");
  auto index = message.index();
  for (const auto& entry : message.entries()) {
    require(entry.index() == ++index && entry.term() <= message.term(), "Impossible consensus message");
    require(entry.type() != raftpb::EntryConfChangeV2, "Unsupported membership change");
    require(entry.unknown_fields().empty(), "Impossible consensus message");
    if (entry.type() == raftpb::EntryConfChange) check_conf_change(entry.data());
  }
  if (message.type() == raftpb::MsgSnap) {
    const auto& snapshot = message.snapshot();
    require(!snapshot.data().empty() && snapshot.metadata().index() < INT64_MAX &&
                snapshot.metadata().term() <= message.term(),
            "Impossible consensus message");
    coordinator::import_recovery_snapshot(state_.scope, snapshot.data());
  }
}

void Replica::report_delivery(std::uint64_t peer, bool carried_snapshot, bool delivered) {
  if (carried_snapshot) node_->report_snapshot(peer, delivered);
  if (!delivered) node_->report_unreachable(peer);
}

std::vector<PendingRead> Replica::take_answerable_reads() {
  std::vector<PendingRead> answerable;
  std::erase_if(confirmed_reads_, [&](const PendingRead& read) {
    if (read.index <= applied_) answerable.push_back(read);
    return read.index <= applied_;
  });
  return answerable;
}

}  // namespace pos::mesh
