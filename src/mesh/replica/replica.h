#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/time.h"
#include "coordinator/command.h"
#include "coordinator/state.h"
#include "mesh/replica/message.h"
#include "mesh/replica/reach.h"
#include "mesh/replica/sightings.h"

namespace raftpb {
class ConfState;
class Entry;
class Message;
class SnapshotMetadata;
}  // namespace raftpb

namespace pos::mesh {
namespace binding {
class Ready;
}

class RaftNode;
class ReplicaFile;

struct ReplicaIdentity {
  std::string cluster_id;
  std::uint64_t node_id = 0;
  std::uint64_t bootstrap_id = 0;
  bool others_enrolled = false;  // the counter's enrolment names other counters of its shop
};

struct Membership {
  std::set<std::uint64_t> voters;
  std::set<std::uint64_t> learners;

  bool contains(std::uint64_t node) const { return voters.contains(node) || learners.contains(node); }
};

// The consensus library refused this counter's log again after it had been found gone back: the engine
// must stop.
class LogCannotFollow : public Error {
 public:
  using Error::Error;
};

// A read that a quorum has confirmed, to be answered once the state has applied `index`.
struct PendingRead {
  std::string id;
  std::uint64_t index = 0;
};

// One counter's share of the mesh: its consensus node, its log on disk and the coordinator state that the
// log leads to. It has no clock, thread or network of its own, and is used by one thread.
class Replica {
 public:
  // Opens the file and brings the state up to everything that is committed in it. `start_mark`, a file
  // outside the data folder, counts the starts beside the log's own count: a log that has counted fewer was
  // put back from a copy. `log_lost` says that the file starts afresh in place of a damaged one.
  Replica(const std::filesystem::path& file, const ReplicaIdentity& identity, const coordinator::Scope& scope,
          const std::filesystem::path& start_mark = {}, bool log_lost = false);
  ~Replica();

  coordinator::CoordinatorState& state() { return state_; }
  const Membership& membership() const { return membership_; }
  std::uint64_t node_id() const { return node_id_; }
  std::uint64_t applied_index() const { return applied_; }
  std::uint64_t last_index() const { return last_index_; }
  LogPosition last_position() const { return {last_term_, last_index_}; }

  // 0 when none is known.
  std::uint64_t leader_id() const;
  std::uint64_t term() const;

  // True once this node leads and has applied all that earlier leaders committed. Only then is its state fit
  // to judge a sale by.
  bool is_leader() const;

  // These return at once; what they set in motion comes out of `process_ready`.
  void tick();
  void campaign_now();
  void propose_command(const coordinator::Proposal& proposal);
  void request_read_index(const std::string& read_id);

  // These do nothing on a follower, while another change is pending, or until a learner has caught up.
  void propose_member_change(std::uint64_t node, bool promote);
  void propose_member_removal(std::uint64_t node);
  // Makes a voter other than this one a learner.
  void propose_member_demotion(std::uint64_t node);

  // Throws for a message that cannot be taken. The replica stays usable, whatever the message held, except
  // after LogCannotFollow.
  void step_raft_message(const RaftMessage& message);
  void report_delivery(std::uint64_t peer, bool carried_snapshot, bool delivered);

  // Makes the node's output durable, applies what is committed, and only then returns the messages to send.
  std::vector<RaftMessage> process_ready();

  // Takes out the confirmed reads that the state has caught up with.
  std::vector<PendingRead> take_answerable_reads();

  bool should_compact() const;

  // Replaces the applied log by a snapshot. After a failure the log stays, and the next try is put off.
  void compact_log();

  // The rules for a log that went back in time, each in a file of its own beside replica_log.cpp.

  // While this counter's log has gone back in time (a copy put back, a damaged log started afresh, a leader
  // that counts more of it than it holds), it may have lost entries that counted as stored, and votes that it
  // gave. Until it has an entry of the leader's term past that point, it never stands, votes only where the
  // vote is known to be safe, and takes the leader's commit only with entries that match its own.
  bool has_gone_back() const { return gone_back_at_.has_value(); }

  // The owner's word, given while every counter of the shop is on and none can lead, that the shop goes on
  // from the logs its counters hold: what no counter holds is lost. This counter then stands and votes as one
  // that never went back, in terms above any in which it may have voted, and a later start does not find it
  // gone back for being shorter than it once reached. Throws unless it has gone back.
  void go_on_without_what_was_lost();

  // When this copy stored its newest entry, if the file says.
  std::optional<Time> newest_entry_stored_at();

  // Whether a counter that went back knows how far its log once reached, and so can vote in a larger shop.
  bool knows_its_reach() const { return reach_.has_value(); }

  // A counter alone whose data folder was put back from a copy: the sales made since are lost with it, and
  // the owner must hear of it.
  bool was_put_back_alone() const { return put_back_alone_ && !gone_back_at_; }

  // Whether the log names this counter as its only member. It is the whole of the shop's log only while no
  // other counter of the shop holds more of it: a copy from before the others joined names only this one too.
  bool log_names_only_itself() const;

  // The shop's roster names other counters (its enrolment, or the cloud's), so this counter is not alone
  // whatever its log names, and their messages count.
  void hear_of_other_counters() { others_heard_of_ = true; }

  // Another counter of the shop holds more of the log than this one, whose log names only itself: it is an
  // old copy, and follows the shop's leader as a copy put back does.
  void learn_that_the_shop_reaches_further();

  // While a log that names only this counter may be an old copy, it neither stands nor leads.
  void hold_off_leading(bool hold) { holding_off_ = hold; }

  // The one other counter that the shop's rosters name, if they name exactly one: in a shop of two it is the
  // other voter, whatever an old copy of the log names.
  void know_the_shops_other_counter(std::optional<std::uint64_t> node) { shops_other_counter_ = node; }

  // After each start, until a leader of its term or a later one reaches it, or every other voter of its log
  // has told it in this run what it remembers of it, this counter may be a copy of its whole PC put back that
  // nothing has found yet: it neither stands nor votes, but in a shop of two (replica_start_gate.cpp).
  bool awaits_word_of_its_copy() const;
  // As a counter of the version before, which waits for no word after its start.
  void wait_for_no_word() { vouched_ = true; }
  // What another counter answered at "/contact" of each counter's run, as its messages carry it.
  void hear_at_contact(std::uint64_t node, const std::string& seen);
  // What this counter remembers of each counter's run, its own included, for its answer at "/contact".
  std::string what_it_saw() const;

  // What this counter remembers of a counter's run (nothing when it never heard of it), and of itself what it
  // tells.
  Sighting sighting_of(std::uint64_t node) const;

  // Once after this counter gave up its log for the leader's, which showed that the two were different
  // histories of the shop's log (replica_histories.cpp): the request ids of the sales in what it gave up.
  std::optional<std::vector<std::string>> take_a_given_up_history();

  // What could not be written to the settings folder, if anything. The counter goes on without it.
  const std::string& settings_trouble() const { return settings_trouble_; }

 private:
  // Opening the replica, and the Raft operations.
  void start_node();
  void check_message(const raftpb::Message& message) const;
  void propose_change(int type, std::uint64_t node);
  static Membership read_conf_state(const raftpb::ConfState& conf);

  // Storing and applying the node's output, and compaction (replica_log.cpp).
  void store(const binding::Ready& batch);
  void adopt_snapshot(const raftpb::SnapshotMetadata& snapshot);
  void apply_entry(const raftpb::Entry& entry);
  void apply_proposal(const raftpb::Entry& entry);

  // Counting the starts (replica_starts.cpp).
  void count_start(const std::filesystem::path& start_mark, bool log_lost);
  void store_starts();
  void note_settings_trouble(const std::exception& failure);

  // The mark of a log that went back: how it is set, what a marked counter may do, and how it goes
  // (replica_gone_back.cpp).
  bool take_in_what_it_tells(raftpb::Message& message, const std::string& seen,
                             const std::string& prior_entry);
  void notice_gone_back();
  void notice_gone_back_while_running();
  void check_caught_up(std::uint64_t index, std::uint64_t term);
  void stand_again_if_whole();
  void drop_the_mark();
  bool may_vote_for(const raftpb::Message& request) const;
  std::uint64_t commit_known_to_match(const raftpb::Message& heartbeat) const;
  std::uint64_t highest_term_heard_of() const;
  void raise_term_above(std::uint64_t term);

  // What the counters tell each other of their runs and reach (replica_sightings.cpp).
  Sighting own_sighting() const;
  bool hear_what_others_saw(std::uint64_t sender, const std::string& seen);
  void notice_gone_back_from(const Sighting& told);
  void keep_reach();

  // The word that a counter waits for after its start (replica_start_gate.cpp).
  void note_word_of(std::uint64_t sender, const std::string& seen);
  void keep_the_word_it_needs_none_for();
  void take_the_leaders_word(const raftpb::Message& message);
  bool may_vote_before_word(const raftpb::Message& request) const;
  void vouch(std::string_view by);

  // Two histories of the shop's log (replica_histories.cpp).
  std::string prior_entry_of(const raftpb::Message& message);
  std::string digest_at(std::uint64_t index);
  std::optional<std::uint64_t> term_held_at(std::uint64_t index);
  bool keeps_to_one_history(const raftpb::Message& message, const std::string& prior_entry);
  bool contradicts(std::uint64_t index, std::uint64_t term, const std::string& digest);
  std::optional<std::uint64_t> first_contradicted_index(const raftpb::Message& append,
                                                        const std::string& prior_entry);
  void give_up_this_history(std::uint64_t found, std::uint64_t leader);

  // A log that names only this counter (replica_lone_log.cpp).
  bool is_alone() const;
  bool may_lead() const;
  bool hears_the_shop_beyond_its_log() const;
  bool shows_a_longer_log(const raftpb::Message& message) const;

  std::uint64_t node_id_;
  std::unique_ptr<ReplicaFile> file_;
  std::unique_ptr<RaftNode> node_;
  coordinator::CoordinatorState state_;
  Membership membership_;
  std::vector<PendingRead> confirmed_reads_;
  std::uint64_t applied_ = 0;
  std::uint64_t applied_term_ = 0;
  std::uint64_t last_index_ = 0;
  std::uint64_t last_term_ = 0;
  std::uint64_t hard_term_ = 0;
  bool change_pending_ = false;

  // What the restore rules know of this counter's copy.
  std::optional<std::uint64_t> gone_back_at_;  // the last index when the log was found gone back
  std::uint64_t starts_ = 0;                   // this one included
  const std::uint64_t run_;                    // drawn at this start
  Sightings sightings_;                        // what this counter remembers of the others' runs
  Sighting told_of_me_;               // the most that the others have told of this counter in this run
  bool sightings_changed_ = false;    // since they were last stored
  std::filesystem::path start_mark_;  // the count of starts in the settings folder
  std::filesystem::path reach_file_;  // how far its log once reached, beside the count of starts
  std::optional<Reach> reach_;        // unknown while a log that went back has nothing to tell it by
  std::optional<Reach> reach_written_;
  std::string settings_trouble_;
  // Alone, and its data folder put back from a copy, or its log short of where the settings folder saw it
  // reach.
  bool put_back_alone_ = false;
  bool others_heard_of_ = false;  // the shop names other counters, whatever its log names
  bool holding_off_ = false;
  std::optional<std::uint64_t> shops_other_counter_;  // the rosters' one other counter, in a shop of two
  int ticks_without_leader_ = 0;                      // of the engine, since a leader was last known
  bool vouched_ = false;                              // by a leader, or by every other voter, in this run
  std::set<std::uint64_t> heard_this_run_;            // voters that told what they remember of this counter
  // How far this log was last found to match the leader's, by the term of that leader.
  std::pair<std::uint64_t, std::uint64_t> matched_ = {0, 0};

  std::optional<std::vector<std::string>> given_up_sales_;

  std::uint64_t snapshot_index_ = 0;
  std::uint64_t snapshot_term_ = 0;
  std::string snapshot_entry_digest_;  // of the entry at the snapshot's index, where this run knows it
  std::pair<std::uint64_t, std::string> taken_snapshot_digest_;  // told beside the leader's last snapshot
  Membership snapshot_membership_;
  std::uint64_t bytes_since_snapshot_ = 0;
  std::uint64_t no_compaction_before_ = 0;
};

}  // namespace pos::mesh
