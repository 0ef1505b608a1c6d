#include "mesh/replica/replica_file.h"

#include <fmt/core.h>

#include <algorithm>

namespace pos::mesh {
namespace {

constexpr std::string_view kSchema = R"sql(
PRAGMA busy_timeout=3000; PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;
CREATE TABLE IF NOT EXISTS replica_identity(
  id INTEGER PRIMARY KEY CHECK(id=1),cluster TEXT NOT NULL,node INTEGER NOT NULL,bootstrap INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS replica_entries(idx INTEGER PRIMARY KEY,entry BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS replica_meta(key TEXT PRIMARY KEY,value BLOB NOT NULL);
)sql";

db::Connection open_replica_store(const std::filesystem::path& path, const ReplicaIdentity& identity) {
  require(!identity.cluster_id.empty() && identity.node_id != 0 && identity.bootstrap_id != 0,
          "Invalid cluster identity");
  db::Connection db(path);
  db.execute(kSchema);
  db.run("INSERT OR IGNORE INTO replica_identity VALUES(1,?1,?2,?3)", identity.cluster_id, identity.node_id,
         identity.bootstrap_id);
  require(db.has_row("SELECT 1 FROM replica_identity WHERE cluster=?1 AND node=?2 AND bootstrap=?3",
                     identity.cluster_id, identity.node_id, identity.bootstrap_id),
          "Replicated database belongs to another counter/store");
  return db;
}

template <class Message>
std::optional<Message> read_meta(db::Connection& db, std::string_view key) {
  const auto value = db.find<db::Blob>("SELECT value FROM replica_meta WHERE key=?1", key);
  return value ? std::optional(decode_message<Message>(value->bytes)) : std::nullopt;
}

}  // namespace

ReplicaFile::ReplicaFile(const std::filesystem::path& path, const ReplicaIdentity& identity)
    : path_(path), db_(open_replica_store(path, identity)), bootstrap_id_(identity.bootstrap_id) {}

raftpb::Snapshot ReplicaFile::read_snapshot() {
  if (auto stored = read_meta<raftpb::Snapshot>(db_, "snapshot")) return std::move(*stored);
  raftpb::Snapshot first;
  first.mutable_metadata()->set_index(1);
  first.mutable_metadata()->set_term(1);
  first.mutable_metadata()->mutable_conf_state()->add_voters(bootstrap_id_);
  return first;
}

raftpb::HardState ReplicaFile::read_hard_state(const raftpb::SnapshotMetadata& snapshot) {
  auto state = read_meta<raftpb::HardState>(db_, "hard").value_or(raftpb::HardState());
  state.set_commit(std::max(state.commit(), snapshot.index()));
  state.set_term(std::max(state.term(), snapshot.term()));
  return state;
}

void ReplicaFile::read_entries(const raftpb::SnapshotMetadata& snapshot,
                               const std::function<void(const raftpb::Entry&)>& take) {
  auto next = snapshot.index() + 1;
  for (const auto& row : db_.query("SELECT entry FROM replica_entries ORDER BY idx")) {
    const auto entry = decode_message<raftpb::Entry>(row.blob(0));
    if (entry.index() > next) {
      throw Error(fmt::format(
          "This counter's copy of the shop's log is damaged: entries {} to {} are missing from {}. Two "
          "programs may have used its data folder at once. Keep the folder as it is and call support; the "
          "other counters go on selling.",
          next, entry.index() - 1, path_.string()));
    }
    next = std::max(next, entry.index() + 1);
    take(entry);
  }
}

void ReplicaFile::store(const binding::Ready& batch) {
  if (!has_snapshot(batch) && batch.entries().empty() && !has_hard_state(batch)) return;
  auto transaction = db_.begin();
  if (has_snapshot(batch)) {
    db_.run("DELETE FROM replica_entries");
    write_meta("snapshot", batch.snapshot());
  }
  if (!batch.entries().empty())
    db_.run("DELETE FROM replica_entries WHERE idx>=?1", batch.entries(0).index());
  for (const auto& entry : batch.entries()) {
    db_.run("INSERT INTO replica_entries(idx,entry) VALUES(?1,?2)", entry.index(),
            db::Blob{entry.SerializeAsString()});
  }
  if (has_hard_state(batch)) write_meta("hard", batch.hard_state());
  transaction.commit();
}

void ReplicaFile::compact(const raftpb::Snapshot& snapshot) {
  auto transaction = db_.begin();
  write_meta("snapshot", snapshot);
  db_.run("DELETE FROM replica_entries WHERE idx<=?1", snapshot.metadata().index());
  transaction.commit();
}

void ReplicaFile::write_meta(std::string_view key, const google::protobuf::MessageLite& value) {
  db_.run("INSERT OR REPLACE INTO replica_meta(key,value) VALUES(?1,?2)", key,
          db::Blob{value.SerializeAsString()});
}

}  // namespace pos::mesh
