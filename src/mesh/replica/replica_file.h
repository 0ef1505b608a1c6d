#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "base/time.h"
#include "db/connection.h"
#include "mesh/replica/raft_node.h"
#include "mesh/replica/replica.h"

namespace pos::mesh {

// What was stored cannot be read back. The text names the file and what is wrong with it.
class DamagedLog : public Error {
 public:
  DamagedLog(const std::filesystem::path& file, std::string_view damage);
};

// A counter's consensus log on disk: a snapshot, the entries after it, and the hard state. Every write is
// durable when it returns.
class ReplicaFile {
 public:
  // Creates the file when it is missing, and refuses one that another counter or shop wrote. What cannot be
  // read back from the file, and a write that finds the file damaged, is thrown as a DamagedLog, here and by
  // every read and write.
  ReplicaFile(const std::filesystem::path& path, const ReplicaIdentity& identity);

  // A new file starts from the same snapshot on every counter: the bootstrap counter as the only voter.
  raftpb::Snapshot read_snapshot();

  // Never behind the snapshot.
  raftpb::HardState read_hard_state(const raftpb::SnapshotMetadata& snapshot);

  // The entries after the snapshot, in order. A gap among them is damage too.
  void read_entries(const raftpb::SnapshotMetadata& snapshot,
                    const std::function<void(const raftpb::Entry&)>& take);
  DamagedLog missing_entries(std::uint64_t first, std::uint64_t last) const;

  // The stored entry at `index`, if the file holds one.
  std::optional<raftpb::Entry> read_entry(std::uint64_t index);

  // Drops the snapshot and every entry, so that the log starts again from the first snapshot, marked as gone
  // back there, and keeps `hard` as its term and vote, with the first snapshot's commit. What is kept beside
  // the log stays.
  void start_afresh(const raftpb::HardState& hard);
  DamagedLog unreadable(std::string_view what) const;

  // Counts kept beside the log; 0 until written.
  std::uint64_t read_number(std::string_view key);
  void write_number(std::string_view key, std::uint64_t value);

  // When the newest entry was stored, to the second; none in a file of the version before, which kept no
  // time.
  std::optional<Time> newest_entry_stored_at();

  // What this counter remembers of the others' runs; nothing until written.
  binding::Sightings read_sightings();

  // Stores a batch's snapshot, entries and hard state as one, with `sightings` when given. Entries replace
  // the stored tail. Returns whether anything was written.
  bool store(const binding::Ready& batch, const binding::Sightings* sightings = nullptr);

  // Replaces the entries that the snapshot covers.
  void compact(const raftpb::Snapshot& snapshot);

 private:
  template <class Message>
  std::optional<Message> read_meta(std::string_view key, std::string_view what);
  void store_batch(const binding::Ready& batch, const binding::Sightings* sightings);
  void write_stored_at();
  void write_meta(std::string_view key, const google::protobuf::MessageLite& value);

  std::filesystem::path path_;
  db::Connection db_;
  std::uint64_t bootstrap_id_;
};

inline bool has_snapshot(const binding::Ready& batch) {
  return batch.snapshot().metadata().index() != 0;
}

inline bool has_hard_state(const binding::Ready& batch) {
  return batch.hard_state().term() != 0;
}

}  // namespace pos::mesh
