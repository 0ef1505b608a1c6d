/*
 * Tests strict reads, reuse of statements, rollback, the maintenance gate, the device id and the
 * choice of the data folder. The Connection tests run on ":memory:", and the others on a
 * TestCounter with its own folder.
 */
#include <gtest/gtest.h>

#include <future>

#include "db/device.h"
#include "db/location.h"
#include "db/testing.h"
#include "platform/files.h"
#include "platform/system.h"

namespace pos::db {
namespace {

TEST(Connection, ReadsAreStrict) {
  Connection db(":memory:");
  // A default string_view has a null data pointer. It must arrive as empty text, since NULL would
  // fail the strict read.
  EXPECT_EQ(db.value<std::string>("SELECT ?1", std::string_view()), "");
  EXPECT_EQ(failure_of([&] { db.value<std::string>("SELECT NULL AS token"); }),
            "Invalid column type Null at index: 0, name: token");
  EXPECT_EQ(failure_of([&] { db.value<std::int64_t>("SELECT 1 WHERE 0"); }), "Query returned no rows");
  // SQLite by itself would convert 2.5 to 2 here; the strict read refuses it.
  EXPECT_THROW(db.value<std::int64_t>("SELECT 2.5"), DatabaseError);
  EXPECT_THROW(db.run("SELECT ?1, ?2", 1), DatabaseError);
}

TEST(Connection, AStatementCanRunInsideItself) {
  Connection db(":memory:");
  const auto* sql = "SELECT value FROM json_each(?1)";
  std::int64_t sum = 0;
  // The inner query has the same text while the outer statement is in use, so prepare must make a
  // second one. The sum is 1*10 + 2*10 = 30.
  for (const auto& row : db.query(sql, "[1,2]")) sum += row.integer(0) * db.value<std::int64_t>(sql, "[10]");
  EXPECT_EQ(sum, 30);
}

TEST(Connection, WhatIsNotCommittedIsRolledBack) {
  Connection db(":memory:");
  db.execute("CREATE TABLE t(n INTEGER)");
  auto transaction = db.begin_immediate();
  db.run("INSERT INTO t VALUES(1)");
  {
    // The savepoint takes back row 2 at the end of its block, while row 1 waits for the outer
    // commit. Row 3 goes with its own transaction, which leaves only 1.
    auto abandoned = db.savepoint();
    db.run("INSERT INTO t VALUES(2)");
  }
  transaction.commit();
  {
    auto abandoned = db.begin();
    db.run("INSERT INTO t VALUES(3)");
  }
  EXPECT_EQ(db.values<std::int64_t>("SELECT n FROM t"), std::vector<std::int64_t>{1});
}

TEST(Gate, LeasesNestAndExcludeTheHold) {
  const TestCounter counter;
  {
    const auto guard = enter_maintenance_gate();
    const auto db = open_db(counter.state.db_path);
    // The guard and the connection each hold a lease, so the count is not 0 and the hold is
    // refused.
    EXPECT_FALSE(ExclusiveHold::try_take());
  }
  // This failed open must leave no lease behind, or the hold below could not be taken.
  EXPECT_THROW(open_db(counter.folder.path() / "no/such/folder"), DatabaseError);
  const auto hold = ExclusiveHold::try_take();
  ASSERT_TRUE(hold);
  EXPECT_EQ(failure_of([&] { open_db(counter.state.db_path); }), "Query is not read-only");
  EXPECT_EQ(failure_of([] { (void)enter_maintenance_gate(); }), "Factory Reset is in progress. Please wait.");
}

TEST(Device, ConcurrentFirstUsesAgreeOnOneId) {
  const TestCounter counter;
  std::vector<std::future<std::string>> ids;
  // Each thread opens its own connection, so the race is between connections, as it would be
  // between processes.
  for (int i = 0; i < 8; ++i)
    ids.push_back(std::async(std::launch::async, [&] { return device_id(counter.state); }));
  std::set<std::string> distinct;
  for (auto& id : ids) distinct.insert(id.get());
  EXPECT_EQ(distinct.size(), 1u);
}

TEST(Location, AnExistingDatabaseStaysWhereItIs) {
  const TestCounter counter;
  const auto in_profile = database_path();
  EXPECT_EQ(in_profile, counter.folder.path() / ".brimvale/pos-desktop/brimvale-pos.local.sqlite3");

  const auto in_local_data = platform::local_data_folder() / in_profile.filename();
  platform::create_private_folder(in_local_data.parent_path());
  // An empty file is enough, since database_path looks only at whether the file exists.
  platform::write_file(in_local_data, "");
  EXPECT_EQ(database_path(), in_local_data);
  // With a file in both places, the one in the profile folder wins.
  platform::write_file(in_profile, "");
  EXPECT_EQ(database_path(), in_profile);
}

}  // namespace
}  // namespace pos::db
