/*
 * Keeps one counter's consensus log in an SQLite file: a snapshot, the entries after it, and a
 * key-value table for the hard state, counts and sightings. Opening checks the raw header, creates
 * or extends the tables, and matches the stored identity before anything is read. Every row goes
 * out with a digest of its bytes and comes back through one decoder that checks it. Writes that
 * belong together share one transaction, so a reader finds either the old log or the new one.
 * Database errors that mean damage leave as DamagedLog, while others, such as a full disk, pass
 * through unchanged.
 */
#include "mesh/replica/replica_file.h"

#include <fmt/core.h>

#include <algorithm>
#include <fstream>

#include "base/bytes.h"
#include "mesh/replica/replica_meta_keys.h"

namespace pos::mesh {
namespace {

// WAL with synchronous=FULL syncs the log at each commit, which the promise of durable writes
// rests on. The busy timeout comes first so that the statements after it wait up to three seconds
// for a lock. The tables lack the digest column here because add_digests gives it to new and older
// files alike.
constexpr std::string_view kSchema = R"sql(
PRAGMA busy_timeout=3000; PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;
CREATE TABLE IF NOT EXISTS replica_identity(
  id INTEGER PRIMARY KEY CHECK(id=1),cluster TEXT NOT NULL,node INTEGER NOT NULL,bootstrap INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS replica_entries(idx INTEGER PRIMARY KEY,entry BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS replica_meta(key TEXT PRIMARY KEY,value BLOB NOT NULL);
)sql";

// Each stored entry and value carries a digest of its bytes. The version before wrote none, and writes none
// into a file of this one: a row without it is read as it stands.
void add_digests(db::Connection& db) {
  // ALTER TABLE cannot bind a table name, so the names come from this fixed list. Adding a column
  // that exists is an error, hence the look at the table first on every open.
  for (const std::string_view table : {"replica_entries", "replica_meta"}) {
    if (!db.has_row("SELECT 1 FROM pragma_table_info(?1) WHERE name='digest'", table))
      db.execute(fmt::format("ALTER TABLE {} ADD COLUMN digest TEXT", table));
  }
}

constexpr std::string_view kStoredAt = "entries_stored_at";  // seconds since 1970

// Sixteen hex digits keep 64 bits of the hash. Another length or hash would make every row already
// stored with a digest read as damaged.
std::string digest_of(std::string_view bytes) {
  return sha256_hex(bytes).substr(0, 16);
}

db::Connection open_replica_store(const std::filesystem::path& path, const ReplicaIdentity& identity) {
  require(!identity.cluster_id.empty() && identity.node_id != 0 && identity.bootstrap_id != 0,
          "Invalid cluster identity");
  db::Connection db(path);
  db.execute(kSchema);
  add_digests(db);
  // The CHECK on id allows one row only. The first open writes it; on later opens the insert is
  // ignored, so the query below compares the caller's identity with the one that created the file.
  db.run("INSERT OR IGNORE INTO replica_identity VALUES(1,?1,?2,?3)", identity.cluster_id, identity.node_id,
         identity.bootstrap_id);
  require(db.has_row("SELECT 1 FROM replica_identity WHERE cluster=?1 AND node=?2 AND bootstrap=?3",
                     identity.cluster_id, identity.node_id, identity.bootstrap_id),
          "Replicated database belongs to another counter/store");
  return db;
}

// SQLite passes over some header fields that it cannot take, and then refuses every statement ("unsupported
// file format") or every write ("attempt to write a readonly database"), or reads every page with a wrong
// size ("database disk image is malformed"). Bytes 16-17 are the page size, 18 and 19 the write and read
// versions, 20 the bytes that each page keeps back (none in a file of this program), 44-47 the schema format.
// A file shorter than its header is new, or found short by SQLite itself.
void check_header(const std::filesystem::path& path) {
  std::string header(100, '\0');
  std::ifstream file(path, std::ios::binary);
  if (!file.read(header.data(), static_cast<std::streamsize>(header.size()))) return;
  // Without the step through unsigned char, a byte above 127 could turn negative and widen to a
  // huge number.
  const auto byte = [&](std::size_t at) { return std::uint32_t{static_cast<unsigned char>(header[at])}; };
  // Big-endian: bytes 0x10 0x00 give 16 * 256 = 4096. SQLite writes 1 for pages of 65536 bytes,
  // which two bytes cannot hold, so 1 is let through below although it is under 512.
  const auto page_size = (byte(16) << 8) | byte(17);
  const auto schema_format = (byte(44) << 24) | (byte(45) << 16) | (byte(46) << 8) | byte(47);
  const bool sound = header.starts_with(std::string_view("SQLite format 3\0", 16)) &&
                     (page_size == 1 || (page_size >= 512 && (page_size & (page_size - 1)) == 0)) &&
                     (byte(18) == 1 || byte(18) == 2) && (byte(19) == 1 || byte(19) == 2) && byte(20) == 0 &&
                     schema_format <= 4;  // 0 while the schema is still in the write-ahead log only
  if (!sound) throw DamagedLog(path, "its header cannot be read");
}

// A damaged page of the file is told apart from a full or read-only disk, which damages nothing.
template <class Read>
auto read_or_report(const std::filesystem::path& path, Read read) {
  // Only database errors are sorted here. A DamagedLog thrown inside, with its more exact text,
  // passes through, so these calls may be nested.
  try {
    return read();
  } catch (const db::DatabaseError& failure) {
    if (failure.is_damage()) throw DamagedLog(path, "the file is no longer a whole database");
    if (failure.is_unexpected_type()) throw DamagedLog(path, "a row holds what it cannot hold");
    throw;
  }
}

// The digest must be selected right after the value, since it is read from `column + 1`. A null
// digest skips the comparison, and the bytes then only have to parse.
template <class Message>
Message decode_stored(const std::filesystem::path& path, const db::Row& row, int column,
                      std::string_view what) {
  Message message;
  const auto unreadable = [&] { return DamagedLog(path, fmt::format("{} cannot be read", what)); };
  try {
    const auto bytes = row.blob(column);
    const auto digest = row.optional_text(column + 1);
    if ((digest && *digest != digest_of(bytes)) ||
        !message.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())))
      throw unreadable();
  } catch (const db::DatabaseError& failure) {
    if (failure.is_unexpected_type()) throw unreadable();
    throw;
  }
  return message;
}

}  // namespace

DamagedLog::DamagedLog(const std::filesystem::path& file, std::string_view damage)
    : Error(
          fmt::format("This counter's copy of the shop's log, {}, is damaged: {}.", file.string(), damage)) {}

// The header is checked before SQLite opens the file, so a bad one is reported as damage rather
// than as a misleading error from a later statement.
ReplicaFile::ReplicaFile(const std::filesystem::path& path, const ReplicaIdentity& identity)
    : path_(path),
      db_(read_or_report(path,
                         [&] {
                           check_header(path);
                           return open_replica_store(path, identity);
                         })),
      bootstrap_id_(identity.bootstrap_id) {}

template <class Message>
std::optional<Message> ReplicaFile::read_meta(std::string_view key, std::string_view what) {
  return read_or_report(path_, [&]() -> std::optional<Message> {
    for (const auto& row : db_.query("SELECT value,digest FROM replica_meta WHERE key=?1", key))
      return decode_stored<Message>(path_, row, 0, what);
    return std::nullopt;
  });
}

// The first snapshot is built anew on each call until one is stored. It covers index 1, so the
// first entry of a new log is expected at 2.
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
  // Compaction stores a snapshot without touching the hard state, so the stored commit may trail:
  // commit 5 with a snapshot at 9 reads as 9. A new file, with no hard state, gets commit 1 and
  // term 1.
  state.set_commit(std::max(state.commit(), snapshot.index()));
  state.set_term(std::max(state.term(), snapshot.term()));
  return state;
}

void ReplicaFile::read_entries(const raftpb::SnapshotMetadata& snapshot,
                               const std::function<void(const raftpb::Entry&)>& take) {
  auto next = snapshot.index() + 1;
  read_or_report(path_, [&] {
    for (const auto& row : db_.query("SELECT idx,entry,digest FROM replica_entries ORDER BY idx")) {
      const auto index = static_cast<std::uint64_t>(row.integer(0));
      const auto what = fmt::format("entry {}", index);
      const auto entry = decode_stored<raftpb::Entry>(path_, row, 1, what);
      // The digest covers the entry's bytes but not the row's key, so a wrong key shows only here.
      if (entry.index() != index) throw DamagedLog(path_, what + " cannot be read");
      // With a snapshot at 10 and rows 11, 12 and 14, `next` is 13 when 14 arrives, and entries 13
      // to 13 are reported missing. Entries lost from the end leave no gap and raise nothing here.
      if (index > next) throw missing_entries(next, index - 1);
      next = std::max(next, index + 1);
      take(entry);
    }
  });
}

std::optional<raftpb::Entry> ReplicaFile::read_entry(std::uint64_t index) {
  return read_or_report(path_, [&]() -> std::optional<raftpb::Entry> {
    for (const auto& row : db_.query("SELECT entry,digest FROM replica_entries WHERE idx=?1", index))
      return decode_stored<raftpb::Entry>(path_, row, 0, fmt::format("entry {}", index));
    return std::nullopt;
  });
}

void ReplicaFile::start_afresh(const raftpb::HardState& hard) {
  read_or_report(path_, [&] {
    auto transaction = db_.begin();
    db_.run("DELETE FROM replica_entries");
    db_.run("DELETE FROM replica_meta WHERE key='snapshot'");
    // This relies on the deletion above: with no stored snapshot, read_snapshot returns the built
    // one, at index 1. The commit then becomes 1, since the old one may point at entries that are
    // gone, and the mark becomes 2.
    const auto first = read_snapshot().metadata().index();
    auto kept = hard;
    kept.set_commit(first);
    write_meta("hard", kept);
    binding::Number gone_back;
    gone_back.set_value(first + 1);
    write_meta(meta::kGoneBack, gone_back);
    transaction.commit();
  });
}

// Returns the error for the caller to throw, as does unreadable.
DamagedLog ReplicaFile::missing_entries(std::uint64_t first, std::uint64_t last) const {
  return {path_, fmt::format("entries {} to {} are missing", first, last)};
}

DamagedLog ReplicaFile::unreadable(std::string_view what) const {
  return {path_, fmt::format("{} cannot be read", what)};
}

std::optional<Time> ReplicaFile::newest_entry_stored_at() {
  const auto seconds = read_number(kStoredAt);
  // A count never written reads as 0, so 0 stands for an unknown time.
  if (seconds == 0) return std::nullopt;
  return Time(std::chrono::seconds(seconds));
}

// Called within store_batch's transaction, so the time is committed together with the entries it
// describes.
void ReplicaFile::write_stored_at() {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now().time_since_epoch()).count();
  write_number(kStoredAt, static_cast<std::uint64_t>(seconds));
}

std::uint64_t ReplicaFile::read_number(std::string_view key) {
  // The key doubles as the description, so it is what a damage report names.
  return read_meta<binding::Number>(key, key).value_or(binding::Number()).value();
}

void ReplicaFile::write_number(std::string_view key, std::uint64_t value) {
  binding::Number number;
  number.set_value(value);
  read_or_report(path_, [&] { write_meta(key, number); });
}

binding::Sightings ReplicaFile::read_sightings() {
  return read_meta<binding::Sightings>(meta::kSightings, "what it remembers of the other counters")
      .value_or(binding::Sightings());
}

// What is remembered of the others goes with a batch, which costs nothing more to make durable.
bool ReplicaFile::store(const binding::Ready& batch, const binding::Sightings* sightings) {
  // Sightings alone cause no write: the result is false and they are not stored, so the caller
  // must keep them for a later batch.
  if (!has_snapshot(batch) && batch.entries().empty() && !has_hard_state(batch)) return false;
  read_or_report(path_, [&] { store_batch(batch, sightings); });
  return true;
}

void ReplicaFile::store_batch(const binding::Ready& batch, const binding::Sightings* sightings) {
  auto transaction = db_.begin();
  if (has_snapshot(batch)) {
    // A snapshot in a batch replaces the whole log, so this comes before the batch's own entries
    // are inserted.
    db_.run("DELETE FROM replica_entries");
    write_meta("snapshot", batch.snapshot());
  }
  // With 5 to 9 stored and a batch of 7 and 8, rows 7 to 9 go and the log ends at 8. Otherwise the
  // insert of 7 would hit the primary key, and the outdated 9 would survive.
  if (!batch.entries().empty())
    db_.run("DELETE FROM replica_entries WHERE idx>=?1", batch.entries(0).index());
  for (const auto& entry : batch.entries()) {
    auto bytes = entry.SerializeAsString();
    // Taken before `bytes` is moved into the blob; inside the call, the order of evaluation would
    // not be certain.
    const auto digest = digest_of(bytes);
    db_.run("INSERT INTO replica_entries(idx,entry,digest) VALUES(?1,?2,?3)", entry.index(),
            db::Blob{std::move(bytes)}, digest);
  }
  if (has_hard_state(batch)) write_meta("hard", batch.hard_state());
  if (!batch.entries().empty()) write_stored_at();
  if (sightings != nullptr) write_meta(meta::kSightings, *sightings);
  transaction.commit();
}

// Unlike a snapshot in a batch, this keeps the entries above it: with a snapshot at 100, entries
// 101 onwards stay. Both steps share a transaction because entries deleted under the old snapshot
// would read as a gap.
void ReplicaFile::compact(const raftpb::Snapshot& snapshot) {
  read_or_report(path_, [&] {
    auto transaction = db_.begin();
    write_meta("snapshot", snapshot);
    db_.run("DELETE FROM replica_entries WHERE idx<=?1", snapshot.metadata().index());
    transaction.commit();
  });
}

// Neither opens a transaction nor translates errors: callers wrap it in read_or_report, and in a
// transaction where several rows must change together.
void ReplicaFile::write_meta(std::string_view key, const google::protobuf::MessageLite& value) {
  auto bytes = value.SerializeAsString();
  const auto digest = digest_of(bytes);
  db_.run("INSERT OR REPLACE INTO replica_meta(key,value,digest) VALUES(?1,?2,?3)", key,
          db::Blob{std::move(bytes)}, digest);
}

}  // namespace pos::mesh
