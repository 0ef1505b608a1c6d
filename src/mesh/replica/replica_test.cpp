#include "mesh/replica/replica.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <fstream>

#include "base/bytes.h"
#include "coordinator/testing.h"
#include "mesh/replica/raft_node.h"
#include "mesh/replica/replica_file.h"
#include "mesh/roster_keeper.h"
#include "platform/files.h"

namespace pos::mesh {
namespace {

using namespace coordinator;

class ReplicaTest : public testing::Test {
 protected:
  ReplicaTest() {
    reopen();
    commit(Roster{{test_member(1)}});
    commit(Seed{{{"milk", "", 5}}});
  }

  void reopen(const ReplicaIdentity& identity = {"authority", 1, 1}) {
    replica.reset();
    replica.emplace(folder.path() / "replica.sqlite", identity, kTestScope);
    lead();
  }

  void lead() {
    replica->campaign_now();
    replica->process_ready();
  }

  void commit(const Command& command) {
    replica->propose_command({new_uuid(), command_to_value(command)});
    replica->process_ready();
    retain_sale_results(replica->state());
  }

  void sell() { commit(prepare_test_sale(replica->state(), test_call("milk", 1))); }

  TemporaryFolder folder;
  std::optional<Replica> replica;
};

TEST_F(ReplicaTest, RestartsIntoTheSameStateFromItsSnapshotAndLog) {
  sell();
  replica->compact_log();
  sell();
  const Json before = describe_state(replica->state());
  EXPECT_EQ(before["stock"][0]["quantity"], 3);
  reopen();
  EXPECT_EQ(describe_state(replica->state()), before);

  EXPECT_EQ(failure_of([&] {
              reopen({"authority", 2, 1});
            }),
            "Replicated database belongs to another counter/store");
  EXPECT_EQ(failure_of([&] { reopen({"authority", 0, 1}); }), "Invalid cluster identity");
}

// The owner's step names when the furthest copy stored its newest entry, which is no later than what it
// lacks.
TEST_F(ReplicaTest, KeepsWhenItStoredItsNewestEntryAcrossARestart) {
  const auto before = now() - std::chrono::seconds(1);
  sell();
  const auto stored = replica->newest_entry_stored_at();
  ASSERT_TRUE(stored.has_value());
  EXPECT_GE(*stored, before);
  EXPECT_LE(*stored, now());
  const auto restart = [&] {
    replica.reset();
    replica.emplace(folder.path() / "replica.sqlite", ReplicaIdentity{"authority", 1, 1}, kTestScope);
  };
  restart();  // which stores no entry before it leads
  EXPECT_EQ(replica->newest_entry_stored_at(), stored);

  replica.reset();
  db::Connection(folder.path() / "replica.sqlite")
      .run("DELETE FROM replica_meta WHERE key='entries_stored_at'");
  restart();
  EXPECT_EQ(replica->newest_entry_stored_at(), std::nullopt);  // as the version before left it
}

TEST_F(ReplicaTest, EachDamageOfTheStoredLogIsReportedInTheSameWordsWithTheFile) {
  struct Damage {
    std::string_view sql;  // ?1 is the last index
    std::string what;
  };
  const std::vector<Damage> damages{
      {"DELETE FROM replica_entries WHERE idx BETWEEN ?1-2 AND ?1-1", "entries {0} to {1} are missing"},
      {"DELETE FROM replica_entries WHERE idx>=?1-1", "entries {1} to {2} are missing"},
      {"UPDATE replica_entries SET entry=X'FFFFFF' WHERE idx=?1-1", "entry {1} cannot be read"},
      {"UPDATE replica_entries SET entry=substr(entry,1,length(entry)-4) WHERE idx=?1-1",
       "entry {1} cannot be read"},
      {"UPDATE replica_meta SET value=X'FF' WHERE key='hard' AND ?1",
       "its term, vote and commit cannot be read"},
      {"UPDATE replica_meta SET value=substr(value,1,9) WHERE key='snapshot' AND ?1",
       "its snapshot cannot be read"},
      // Stored as text, which no entry is.
      {"UPDATE replica_entries SET entry=X'FF'||substr(entry,2) WHERE idx=?1-1", "entry {1} cannot be read"},
      // Still a whole entry, and a whole command.
      {"UPDATE replica_entries SET entry=CAST(replace(CAST(entry AS TEXT),'{','[') AS BLOB) WHERE idx=?1-1",
       "entry {1} cannot be read"},
      {"UPDATE replica_meta SET value=CAST(substr(value,1,length(value)/2)||X'00'||"
       "substr(value,length(value)/2+2) AS BLOB) WHERE key='snapshot' AND ?1",
       "its snapshot cannot be read"},
      // As the version before stored it, which kept no digest: the compressed state itself fails its check.
      {"UPDATE replica_meta SET digest=NULL,value=CAST(substr(value,1,length(value)/2)||X'00'||"
       "substr(value,length(value)/2+2) AS BLOB) WHERE key='snapshot' AND ?1",
       "its snapshot cannot be read"},
      {"", "the file is no longer a whole database"},
  };
  replica->compact_log();
  for (int sale = 0; sale < 4; ++sale) sell();
  replica.reset();
  const auto file = folder.path() / "replica.sqlite";
  const auto healthy = folder.path() / "healthy.sqlite";
  {
    db::Connection db(file);
    db.execute("PRAGMA wal_checkpoint(TRUNCATE)");
  }
  std::filesystem::copy_file(file, healthy);
  for (const auto& [sql, what] : damages) {
    std::filesystem::copy_file(healthy, file, std::filesystem::copy_options::overwrite_existing);
    std::int64_t last = 0;
    {
      db::Connection db(file);
      last = db.value<std::int64_t>("SELECT MAX(idx) FROM replica_entries");
      if (!sql.empty()) db.run(sql, last);
    }
    if (sql.empty()) std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);
    const auto expected = fmt::format(fmt::runtime(what), last - 2, last - 1, last);
    EXPECT_EQ(
        failure_of([&] { reopen(); }),
        fmt::format("This counter's copy of the shop's log, {}, is damaged: {}.", file.string(), expected))
        << sql;
  }

  // Header fields that SQLite passes over until a statement or a write needs them.
  const std::vector<std::pair<std::size_t, unsigned char>> header_flips{
      {47, 0x01}, {47, 0x10}, {18, 0x01}, {18, 0x04}, {19, 0x02}, {16, 0x10}, {20, 0x08}, {20, 0x01}};
  for (const auto& [offset, bit] : header_flips) {
    std::filesystem::copy_file(healthy, file, std::filesystem::copy_options::overwrite_existing);
    std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
    bytes.seekg(static_cast<std::streamoff>(offset));
    const auto byte = static_cast<char>(bytes.get() ^ bit);
    bytes.seekp(static_cast<std::streamoff>(offset));
    bytes.put(byte);
    bytes.close();
    EXPECT_EQ(failure_of([&] { reopen(); }),
              fmt::format("This counter's copy of the shop's log, {}, is damaged: its header cannot be read.",
                          file.string()))
        << "byte " << offset;
  }

  // A file that the version before wrote has no digests, and is read as it stands.
  std::filesystem::copy_file(healthy, file, std::filesystem::copy_options::overwrite_existing);
  db::Connection(file).execute("UPDATE replica_entries SET digest=NULL; UPDATE replica_meta SET digest=NULL");
  reopen();
  EXPECT_EQ(find_claimable_row(replica->state().store, {"milk", ""})->quantity, 1);
}

// Damage that the open did not meet is met by the writes that follow: the entries' table here leads to the
// pages of another table's index.
TEST_F(ReplicaTest, DamageMetOnAWriteIsReportedAsDamageOfTheLog) {
  const auto file = folder.path() / "replica.sqlite";
  {
    db::Connection other(file);
    const auto index_page = other.value<std::int64_t>(
        "SELECT rootpage FROM sqlite_schema WHERE name='sqlite_autoindex_replica_meta_1'");
    const auto version = other.value<std::int64_t>("PRAGMA schema_version");
    other.execute(fmt::format(
        "PRAGMA writable_schema=ON; UPDATE sqlite_schema SET rootpage={} WHERE name='replica_entries';"
        "PRAGMA schema_version={}",
        index_page, version + 1));
  }
  EXPECT_EQ(
      failure_of([&] { sell(); }),
      fmt::format("This counter's copy of the shop's log, {}, is damaged: the file is no longer a whole "
                  "database.",
                  file.string()));
  EXPECT_THROW(sell(), DamagedLog);
}

TEST_F(ReplicaTest, ImpossibleMessagesAreRefusedAndLeaveItSelling) {
  const auto from_stranger = [](raftpb::MessageType type, std::uint64_t term = 50) {
    raftpb::Message message;
    message.set_type(type);
    message.set_from(9);
    message.set_to(1);
    message.set_term(term);
    return message;
  };
  auto commit_beyond_the_log = from_stranger(raftpb::MsgHeartbeat);
  commit_beyond_the_log.set_commit(1'000'000);
  auto unreadable_snapshot = from_stranger(raftpb::MsgSnap);
  unreadable_snapshot.mutable_snapshot()->set_data("not gzip");
  unreadable_snapshot.mutable_snapshot()->mutable_metadata()->set_index(900);
  unreadable_snapshot.mutable_snapshot()->mutable_metadata()->mutable_conf_state()->add_voters(1);
  auto gap_in_the_log = from_stranger(raftpb::MsgApp);
  gap_in_the_log.add_entries()->set_index(77);

  for (const auto& message :
       {commit_beyond_the_log, unreadable_snapshot, gap_in_the_log, from_stranger(raftpb::MsgProp),
        from_stranger(raftpb::MsgHeartbeat, UINT64_MAX)}) {
    const Json before = describe_state(replica->state());
    EXPECT_THROW(replica->step_raft_message(read_raft_message(message.SerializeAsString())), Error);
    lead();
    EXPECT_EQ(describe_state(replica->state()), before);
    sell();
  }
  reopen();
  EXPECT_EQ(describe_state(replica->state())["stock"][0]["quantity"], 0);
}

// A log that names only this counter, of a shop whose roster names others, may be a copy from before they
// joined: a leader of a later term, or a candidate with a longer log, shows that it is one.
TEST_F(ReplicaTest, ALogThatNamesOnlyItselfFollowsTheShopOnceAnotherCounterShowsALongerLog) {
  const auto last = replica->last_position();
  const auto message = [&](raftpb::MessageType type, std::uint64_t term, LogPosition log) {
    raftpb::Message message;
    message.set_type(type);
    message.set_from(2);
    message.set_to(1);
    message.set_term(term);
    message.set_logterm(log.term);
    message.set_index(log.index);
    if (type == raftpb::MsgHeartbeat) message.set_commit(log.index + 50);
    return message;
  };
  struct Case {
    std::string name;
    raftpb::Message message;
    bool follows;
  };
  const std::vector<Case> cases{
      {"a heartbeat of a later term", message(raftpb::MsgHeartbeat, last.term + 5, last), true},
      {"an append of a later term", message(raftpb::MsgApp, last.term + 5, last), true},
      {"a candidate whose log is longer",
       message(raftpb::MsgPreVote, last.term + 1, {last.term, last.index + 1}), true},
      // As a counter that joined on the first log, or one whose copy went back, asks.
      {"a candidate whose log is shorter", message(raftpb::MsgVote, last.term + 1, {1, 1}), false},
  };
  const ReplicaIdentity enrolled{"authority", 1, 1, true};
  for (const auto& [name, sent, follows] : cases) {
    replica.reset();
    for (const auto* suffix : {"", "-wal", "-shm"})
      std::filesystem::remove(folder.path() / (std::string("replica.sqlite") + suffix));
    reopen(enrolled);
    ASSERT_TRUE(replica->is_leader());
    const auto bytes = sent.SerializeAsString();
    failure_of([&] { replica->step_raft_message(read_raft_message(bytes)); });
    replica->process_ready();
    EXPECT_EQ(replica->has_gone_back(), follows) << name;
    EXPECT_EQ(replica->is_leader(), !follows) << name;
    EXPECT_FALSE(replica->was_put_back_alone()) << name;
    // The mark is kept: it waits for the shop's leader after a restart too.
    reopen(enrolled);
    EXPECT_EQ(replica->is_leader(), !follows) << name;
  }
}

TEST_F(ReplicaTest, AMembershipChangeOfAnUnknownTypeIsRefusedAndTheCounterStartsAgain) {
  raftpb::ConfChange add_second;
  add_second.set_node_id(2);
  raftpb::Message append;
  append.set_type(raftpb::MsgApp);
  append.set_from(9);
  append.set_to(1);
  append.set_term(50);
  append.set_index(replica->applied_index());
  append.set_logterm(2);  // the term of the leader that wrote it
  append.set_commit(replica->applied_index() + 1);
  auto& entry = *append.add_entries();
  entry.set_index(replica->applied_index() + 1);
  entry.set_term(50);
  entry.set_type(raftpb::EntryConfChange);
  entry.set_data(add_second.SerializeAsString() + "\x10\x23");  // a change of type 35

  EXPECT_THROW(replica->step_raft_message(read_raft_message(append.SerializeAsString())), Error);
  replica->process_ready();
  reopen();
  sell();
  EXPECT_EQ(describe_state(replica->state())["stock"][0]["quantity"], 4);
}

TEST_F(ReplicaTest, AStateTooLargeForASnapshotKeepsItsLogAndSells) {
  // Noise does not compress.
  for (int count = 0; count < 2; ++count) {
    const auto call = test_call("milk", 1);
    commit(prepare_test_sale(replica->state(), call));
    commit(Conflict{call.request_id, base64_encode(random_bytes(9 << 20))});
  }
  ASSERT_TRUE(replica->should_compact());
  EXPECT_EQ(failure_of([&] { replica->compact_log(); }), "Recovery snapshot exceeds 16 MB compressed limit");
  EXPECT_FALSE(replica->should_compact());
  reopen();
  sell();
  EXPECT_EQ(summarize_coordinator_state(replica->state())["stock"][0]["quantity"], 2);
}

TEST_F(ReplicaTest, ARefusedRosterDoesNotKeepTheNextOneOut) {
  const RosterKeeper::Clock::time_point now;
  RosterKeeper keeper(*replica, {test_member(2)}, now);
  const auto keep_up = [&] {
    keeper.keep_up(now);
    replica->process_ready();
    return replica->applied_index();
  };
  const auto after_refusal = keep_up();
  EXPECT_EQ(keep_up(), after_refusal);
  keeper.set_target({test_member(1), test_member(2)}, now);
  keep_up();
  EXPECT_EQ(replica->state().members.size(), 2);
}

// A settings folder that cannot be written, here a file in its place, stops no start: the counter sells, says
// what failed, and the log's own count of starts goes on.
TEST_F(ReplicaTest, ASettingsFolderThatCannotBeWrittenStopsNoStart) {
  const auto settings = folder.path() / "settings";
  platform::write_file(settings, "not a folder");
  const auto mark = settings / "counter.starts";
  for (int start = 0; start < 2; ++start) {
    replica.reset();
    replica.emplace(folder.path() / "replica.sqlite", ReplicaIdentity{"authority", 1, 1}, kTestScope, mark);
    lead();
    EXPECT_NE(replica->settings_trouble().find("settings"), std::string::npos) << replica->settings_trouble();
    EXPECT_FALSE(replica->has_gone_back());
    sell();
  }
  EXPECT_EQ(find_claimable_row(replica->state().store, {"milk", ""})->quantity, 3);
}

// What travels beside a consensus message reaches the other counter whole, and a body of the version before,
// which carries the message alone, reads as telling nothing beside it.
TEST(RaftRequest, CarriesWhatIsToldBesideTheMessage) {
  raftpb::Message append;
  append.set_type(raftpb::MsgApp);
  append.set_from(2);
  append.set_to(1);
  append.set_term(3);
  append.set_index(7);
  RaftMessage sent = read_raft_message(append.SerializeAsString());
  sent.seen = std::string("\0\x01seen", 6);
  sent.stock_owed_since = 41;
  sent.prior_entry = sha256_hex("entry 7");
  const auto taken = read_raft_request(Json::parse(raft_request_body(sent).dump()));
  EXPECT_EQ(
      std::tie(taken.from, taken.to, taken.bytes, taken.seen, taken.stock_owed_since, taken.prior_entry),
      std::tie(sent.from, sent.to, sent.bytes, sent.seen, sent.stock_owed_since, sent.prior_entry));

  const auto of_the_version_before =
      read_raft_request(Json::object({{"message", base64_encode(append.SerializeAsString())}}));
  EXPECT_EQ(of_the_version_before.bytes, sent.bytes);
  EXPECT_TRUE(of_the_version_before.seen.empty() && of_the_version_before.prior_entry.empty());
  EXPECT_EQ(of_the_version_before.stock_owed_since, 0);
  EXPECT_THROW(read_raft_request(Json::object({{"seen", "x"}})), Error);
}

}  // namespace
}  // namespace pos::mesh
