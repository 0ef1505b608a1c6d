// Two histories of the shop's log. A copy put back that nothing found in time may vote twice in a term, and
// two leaders of one term then write different entries at the same indices. Raft's own checks never show it:
// both leaders' entries carry the same term. So a leader tells, beside each append, a digest of its entry
// that the append follows (and of a snapshot's last entry), and a counter compares it, and any entry of the
// append that it already holds, with its own. Where they differ at the same term, or anywhere up to what it
// holds as committed, the counter is on another history than the leader's: it gives its own up and takes the
// leader's, as a copy that went back takes the shop's log, and offers the sales of what it gave up again.
#include <fmt/format.h>

#include <utility>

#include "base/bytes.h"
#include "base/debug_log.h"
#include "coordinator/recovery.h"
#include "mesh/replica/replica.h"
#include "mesh/replica/replica_file.h"

namespace pos::mesh {
namespace {

bool is_from_a_leader(const raftpb::Message& message) {
  using namespace raftpb;
  return message.type() == MsgApp || message.type() == MsgHeartbeat || message.type() == MsgSnap;
}

std::string digest_of_entry(const raftpb::Entry& entry) {
  return sha256_hex(fmt::format("{}:{}:", entry.term(), static_cast<int>(entry.type())) + entry.data());
}

// The request id of a sale that the entry holds, if it holds one.
std::optional<std::string> sale_in(const raftpb::Entry& entry) {
  if (entry.type() != raftpb::EntryNormal || entry.data().empty()) return std::nullopt;
  const auto proposal = Json::try_parse(entry.data());
  if (!proposal) return std::nullopt;
  const Json& command = (*proposal)["payload"];
  if (command["kind"] != Json("Sale") && command["kind"] != Json("Deferred")) return std::nullopt;
  const Json& id = command["request"]["requestId"];
  return id.is_string() ? std::optional(id.text()) : std::nullopt;
}

}  // namespace

// What a leader tells beside a message: the digest of its entry at the index that an append follows, or at a
// snapshot's index. Empty where its log no longer holds that entry.
std::string Replica::prior_entry_of(const raftpb::Message& message) {
  if (message.type() == raftpb::MsgSnap)
    return message.snapshot().metadata().index() == snapshot_index_ ? snapshot_entry_digest_ : "";
  return message.type() == raftpb::MsgApp ? digest_at(message.index()) : "";
}

std::string Replica::digest_at(std::uint64_t index) {
  if (index == snapshot_index_) return snapshot_entry_digest_;
  if (index < snapshot_index_ || index > last_index_) return "";
  const auto entry = file_->read_entry(index);
  return entry ? digest_of_entry(*entry) : "";
}

// The term of the entry at `index` as this log holds it; none below its snapshot, or beyond its end.
std::optional<std::uint64_t> Replica::term_held_at(std::uint64_t index) {
  if (index == last_index_) return last_term_;
  if (index == snapshot_index_) return snapshot_term_;
  if (index < snapshot_index_ || index > last_index_) return std::nullopt;
  const auto entry = file_->read_entry(index);
  return entry ? std::optional(entry->term()) : std::nullopt;
}

// Taken before the node sees the message; whether the node takes it.
bool Replica::keeps_to_one_history(const raftpb::Message& message, const std::string& prior_entry) {
  // A second leader of the term in which this counter follows another, or leads itself: the two cannot both
  // hold the shop's log. This counter answers one leader of a term; the one that a majority answers keeps
  // it, and the other loses its quorum and steps down.
  const auto status = node_->status();
  if (is_from_a_leader(message) && message.term() == status.hard_state().term() && status.leader() != 0 &&
      status.leader() != message.from())
    return false;
  if (message.term() < status.hard_state().term()) return true;
  std::optional<std::uint64_t> found;
  if (message.type() == raftpb::MsgApp) found = first_contradicted_index(message, prior_entry);
  if (message.type() == raftpb::MsgSnap) {
    const auto& snapshot = message.snapshot().metadata();
    if (contradicts(snapshot.index(), snapshot.term(), prior_entry)) found = snapshot.index();
    taken_snapshot_digest_ = {snapshot.index(), prior_entry};
  }
  if (found) give_up_this_history(*found, message.from());
  return true;
}

// Whether the leader's entry at `index`, of `term` and with the digest `digest` (empty if unknown), and this
// log's differ where one leader of a term would have written the same: at the same term, or anywhere up to
// this log's commit. An entry of another term beyond the commit is the library's to replace.
bool Replica::contradicts(std::uint64_t index, std::uint64_t term, const std::string& digest) {
  if (index < snapshot_index_ || index > last_index_) return false;
  const auto held = term_held_at(index);
  if (!held) return false;
  const bool committed = index <= node_->status().hard_state().commit();
  if (*held != term) return committed;
  if (digest.empty()) return false;
  const auto own = digest_at(index);
  return !own.empty() && own != digest;
}

// The first index at which the append disagrees with this log: at the entry it follows, or at one of its
// entries that this log holds too.
std::optional<std::uint64_t> Replica::first_contradicted_index(const raftpb::Message& append,
                                                               const std::string& prior_entry) {
  if (contradicts(append.index(), append.logterm(), prior_entry)) return append.index();
  for (const auto& entry : append.entries()) {
    if (entry.index() > last_index_) break;
    if (contradicts(entry.index(), entry.term(), digest_of_entry(entry))) return entry.index();
  }
  return std::nullopt;
}

// The log starts again from the first snapshot, keeping its term and vote so that it never votes twice in a
// term, marked as gone back: it takes the leader's snapshot and entries, and votes only where that is safe
// until it holds an entry of the leader's term. Where the two histories part is not known, only that it is at
// or below the index found: the sales of every entry after the snapshot are kept for the counter to offer to
// the shop's log again, as far as the log lacks them.
void Replica::give_up_this_history(std::uint64_t found, std::uint64_t leader) {
  std::vector<std::string> sales;
  file_->read_entries(file_->read_snapshot().metadata(), [&](const raftpb::Entry& entry) {
    if (auto sale = sale_in(entry)) sales.push_back(std::move(*sale));
  });
  write_debug_entry("mesh.log.other_history", Json::object({{"found", found},
                                                            {"lastIndex", last_index_},
                                                            {"commit", node_->status().hard_state().commit()},
                                                            {"leader", leader},
                                                            {"sales", Json(sales)}}));
  file_->start_afresh(node_->status().hard_state());
  state_ = coordinator::import_recovery_snapshot(state_.scope, file_->read_snapshot().data());
  applied_ = 0;
  applied_term_ = 0;
  matched_ = {0, 0};
  confirmed_reads_.clear();
  bytes_since_snapshot_ = 0;
  no_compaction_before_ = 0;
  snapshot_entry_digest_.clear();
  gone_back_at_.reset();
  start_node();
  notice_gone_back_while_running();
  if (!given_up_sales_) given_up_sales_.emplace();
  given_up_sales_->insert(given_up_sales_->end(), sales.begin(), sales.end());
}

std::optional<std::vector<std::string>> Replica::take_a_given_up_history() {
  return std::exchange(given_up_sales_, std::nullopt);
}

}  // namespace pos::mesh
