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

// A damaged page of the file is told apart from a full or read-only disk, which damages nothing.
template <class Read>
auto read_or_report(const std::filesystem::path& path, Read read) {
  try {
    return read();
  } catch (const db::DatabaseError& failure) {
    if (failure.is_damage()) throw DamagedLog(path, "the file is no longer a whole database");
    throw;
  }
}

template <class Message>
Message decode_stored(const std::filesystem::path& path, std::string_view bytes, std::string_view what) {
  Message message;
  if (!message.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())))
    throw DamagedLog(path, fmt::format("{} cannot be read", what));
  return message;
}

}  // namespace

DamagedLog::DamagedLog(const std::filesystem::path& file, std::string_view damage)
    : Error(
          fmt::format("This counter's copy of the shop's log, {}, is damaged: {}.", file.string(), damage)) {}

ReplicaFile::ReplicaFile(const std::filesystem::path& path, const ReplicaIdentity& identity)
    : path_(path),
      db_(read_or_report(path, [&] { return open_replica_store(path, identity); })),
      bootstrap_id_(identity.bootstrap_id) {}

template <class Message>
std::optional<Message> ReplicaFile::read_meta(std::string_view key, std::string_view what) {
  const auto value = read_or_report(
      path_, [&] { return db_.find<db::Blob>("SELECT value FROM replica_meta WHERE key=?1", key); });
  return value ? std::optional(decode_stored<Message>(path_, value->bytes, what)) : std::nullopt;
}

raftpb::Snapshot ReplicaFile::read_snapshot() {
  if (auto stored = read_meta<raftpb::Snapshot>("snapshot", "its snapshot")) return std::move(*stored);
  raftpb::Snapshot first;
  first.mutable_metadata()->set_index(1);
  first.mutable_metadata()->set_term(1);
  first.mutable_metadata()->mutable_conf_state()->add_voters(bootstrap_id_);
  return first;
}

raftpb::HardState ReplicaFile::read_hard_state(const raftpb::SnapshotMetadata& snapshot) {
  auto state =
      read_meta<raftpb::HardState>("hard", "its term, vote and commit").value_or(raftpb::HardState());
  state.set_commit(std::max(state.commit(), snapshot.index()));
  state.set_term(std::max(state.term(), snapshot.term()));
  return state;
}

void ReplicaFile::read_entries(const raftpb::SnapshotMetadata& snapshot,
                               const std::function<void(const raftpb::Entry&)>& take) {
  auto next = snapshot.index() + 1;
  read_or_report(path_, [&] {
    for (const auto& row : db_.query("SELECT idx,entry FROM replica_entries ORDER BY idx")) {
      const auto index = static_cast<std::uint64_t>(row.integer(0));
      const auto what = fmt::format("entry {}", index);
      const auto entry = decode_stored<raftpb::Entry>(path_, row.blob(1), what);
      if (entry.index() != index) throw DamagedLog(path_, what + " cannot be read");
      if (index > next) throw missing_entries(next, index - 1);
      next = std::max(next, index + 1);
      take(entry);
    }
  });
}

DamagedLog ReplicaFile::missing_entries(std::uint64_t first, std::uint64_t last) const {
  return {path_, fmt::format("entries {} to {} are missing", first, last)};
}

std::uint64_t ReplicaFile::read_number(std::string_view key) {
  return read_meta<binding::Number>(key, key).value_or(binding::Number()).value();
}

void ReplicaFile::write_number(std::string_view key, std::uint64_t value) {
  binding::Number number;
  number.set_value(value);
  write_meta(key, number);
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
