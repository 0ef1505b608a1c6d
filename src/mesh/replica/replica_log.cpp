// A replica's log: storing and applying the node's output, and compaction.
#include <algorithm>

#include "coordinator/forgetting.h"
#include "coordinator/recovery.h"
#include "coordinator/state_machine.h"
#include "mesh/replica/replica.h"
#include "mesh/replica/replica_file.h"

namespace pos::mesh {
namespace {

// Takes each batch that the node has ready through a fixed order: file first, then the node's own
// log and this replica's fields, then the messages to send, then the committed entries, and only
// then does the node advance. Applied entries change the shop's state and move the applied index
// on, which in turn decides when the log is due for compaction. Compaction writes that state as a
// snapshot at the applied index, and the log starts from there.
constexpr std::uint64_t kEntriesPerSnapshot = 512;
// Stock refreshes are large, and the log is held in memory.
constexpr std::uint64_t kBytesPerSnapshot = 8 << 20;
constexpr std::size_t kMaxSnapshotBytes = 16 << 20;

bool asks_for_votes(const raftpb::Message& message) {
  return message.type() == raftpb::MsgPreVote || message.type() == raftpb::MsgVote;
}

}  // namespace

std::vector<RaftMessage> Replica::process_ready() {
  std::vector<RaftMessage> outgoing;
  while (const auto batch = node_->ready()) {
    if (has_snapshot(*batch)) {
      // Imported into a local, so that `state_` stays as it was until the file and the node hold
      // the snapshot.
      auto imported = coordinator::import_recovery_snapshot(state_.scope, batch->snapshot().data());
      coordinator::judge_a_copy_of_the_version_before(
          imported, read_conf_state(batch->snapshot().metadata().conf_state()).voters);
      store(*batch);
      node_->apply_snapshot(batch->snapshot());
      state_ = std::move(imported);
      adopt_snapshot(batch->snapshot().metadata());
      // The digest counts only if it was told for this very index. Left empty, it means unknown,
      // and later checks at this index compare terms alone.
      const auto& [told_at, told] = taken_snapshot_digest_;
      snapshot_entry_digest_ = told_at == snapshot_index_ ? told : "";
      last_index_ = batch->snapshot().metadata().index();
      last_term_ = batch->snapshot().metadata().term();
      check_caught_up(batch->snapshot().metadata().index(), batch->snapshot().metadata().term());
    } else {
      store(*batch);
    }
    for (const auto& entry : batch->entries()) node_->append(entry);
    if (!batch->entries().empty()) {
      // The end may move back as well as on: a log that ends at 10 and takes entries 8 and 9 in
      // place of its own ends at 9.
      last_index_ = batch->entries().rbegin()->index();
      last_term_ = batch->entries().rbegin()->term();
    }
    if (has_hard_state(*batch)) {
      node_->set_hard_state(batch->hard_state());
      hard_term_ = batch->hard_state().term();
    }
    keep_reach();
    // Told only once it is stored.
    const auto seen = sightings_.told_with(node_id_, own_sighting());

    for (const auto& read : batch->confirmed_reads()) confirmed_reads_.push_back({read.data(), read.index()});
    for (const auto& message : batch->messages()) {
      // A copy that the version before kept must not lead until it has taken the leader's snapshot.
      if (state_.from_the_version_before && asks_for_votes(message)) continue;
      if (gone_back_at_ && asks_for_votes(message)) continue;
      if (awaits_word_of_its_copy() && asks_for_votes(message)) continue;
      if (message.type() == raftpb::MsgAppResp && !message.reject()) {
        const std::pair<std::uint64_t, std::uint64_t> matched{message.term(), message.index()};
        // Pairs compare by term, then index. After {5, 40}, an answer {5, 30} changes nothing,
        // while {6, 12} replaces it though its index is lower: what matched one leader's log says
        // nothing of the next one's.
        matched_ = matched.first == matched_.first ? std::max(matched_, matched) : matched;
      }
      outgoing.push_back({message.from(), message.to(), message.type() == raftpb::MsgSnap,
                          message.SerializeAsString(), 0, seen});
      // Needs the batch stored and `last_index_` moved on, since an append may follow an entry of
      // this same batch.
      outgoing.back().prior_entry = prior_entry_of(message);
    }
    for (const auto& entry : batch->committed()) apply_entry(entry);
    node_->advance();
  }
  // Applying the last batch may have cleared the mark and begun a new reach, after the call in the
  // loop had run.
  keep_reach();
  return outgoing;
}

void Replica::store(const binding::Ready& batch) {
  if (!sightings_changed_) {
    // Changed sightings go in with the batch. The flag stays set unless the store returns true, so
    // they are offered again with the next one.
    file_->store(batch);
  } else if (const auto remembered = sightings_.stored(); file_->store(batch, &remembered)) {
    sightings_changed_ = false;
  }
}

void Replica::adopt_snapshot(const raftpb::SnapshotMetadata& snapshot) {
  snapshot_index_ = snapshot.index();
  snapshot_term_ = snapshot.term();
  snapshot_membership_ = membership_ = read_conf_state(snapshot.conf_state());
  bytes_since_snapshot_ = 0;
  applied_ = std::max(applied_, snapshot.index());
  applied_term_ = snapshot.term();
}

Membership Replica::read_conf_state(const raftpb::ConfState& conf) {
  return {{conf.voters().begin(), conf.voters().end()}, {conf.learners().begin(), conf.learners().end()}};
}

void Replica::apply_entry(const raftpb::Entry& entry) {
  require(entry.type() != raftpb::EntryConfChangeV2, "Unsupported membership change");
  if (entry.type() == raftpb::EntryConfChange) {
    membership_ = read_conf_state(node_->apply(decode_message<raftpb::ConfChange>(entry.data())));
  } else if (entry.index() > applied_ && !entry.data().empty()) {
    // An entry at or below `applied_` is already in the state and must not count twice. An empty
    // one carries no proposal, but still moves `applied_` on below.
    apply_proposal(entry);
  }
  // A change that was proposed under an earlier leader is by now either applied or lost.
  if (entry.type() == raftpb::EntryConfChange || entry.term() != applied_term_) change_pending_ = false;
  applied_ = std::max(applied_, entry.index());
  applied_term_ = entry.term();
  bytes_since_snapshot_ += entry.data().size();
  check_caught_up(entry.index(), entry.term());
}

void Replica::apply_proposal(const raftpb::Entry& entry) {
  coordinator::Proposal proposal;
  try {
    proposal = from_json_text<coordinator::Proposal>(entry.data());
  } catch (const JsonError&) {
    return;  // every counter passes over it alike; failing would stop them all, at every start
  }
  coordinator::apply_committed_command(state_, entry.index(), proposal, membership_.voters);
}

// With a snapshot at 100, compaction is due once 612 is applied, or sooner by bytes or for a
// member that the snapshot does not list.
bool Replica::should_compact() const {
  if (applied_ <= snapshot_index_ || applied_ < no_compaction_before_) return false;
  // A counter ignores a snapshot that does not list it. The first one, which all counters have, is never
  // sent.
  const auto is_unlisted = [&](std::uint64_t node) { return !snapshot_membership_.contains(node); };
  const bool lacks_a_member = snapshot_index_ > 1 && (std::ranges::any_of(membership_.voters, is_unlisted) ||
                                                      std::ranges::any_of(membership_.learners, is_unlisted));
  return lacks_a_member || applied_ - snapshot_index_ >= kEntriesPerSnapshot ||
         bytes_since_snapshot_ >= kBytesPerSnapshot;
}

void Replica::compact_log() {
  if (applied_ <= snapshot_index_) return;
  // Holds if a step below throws: at 700 applied, the next try waits for 1212 instead of exporting
  // the state again at each entry. Success sets it back to 0.
  no_compaction_before_ = applied_ + kEntriesPerSnapshot;
  raftpb::Snapshot snapshot;
  snapshot.set_data(coordinator::export_recovery_snapshot(state_));
  require(snapshot.data().size() <= kMaxSnapshotBytes, "Recovery snapshot exceeds 16 MB compressed limit");

  auto& metadata = *snapshot.mutable_metadata();
  metadata.set_index(applied_);
  metadata.set_term(applied_term_);
  for (const auto voter : membership_.voters) metadata.mutable_conf_state()->add_voters(voter);
  for (const auto learner : membership_.learners) metadata.mutable_conf_state()->add_learners(learner);
  // Read before the file is compacted and the snapshot index moves, while the entry is still
  // looked up in the log.
  auto digest = digest_at(applied_);
  file_->compact(snapshot);
  node_->compact(snapshot);
  adopt_snapshot(metadata);
  snapshot_entry_digest_ = std::move(digest);
  no_compaction_before_ = 0;
}

}  // namespace pos::mesh
