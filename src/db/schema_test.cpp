/*
 * Tests init_schema on a current file and on an older one, and that the audit tables refuse
 * changes to what they have recorded. The expected refusal texts are written out in full, so
 * rewording one in the schema means changing it here too.
 */
#include <gtest/gtest.h>

#include "db/testing.h"

namespace pos::db {
namespace {

TEST(Schema, ASecondStartChangesNothing) {
  TestCounter counter;
  const auto layout = [&] {
    // SQLite's automatic indexes have a NULL in `sql`. Their name stands in for it, since a strict
    // text read would throw on NULL.
    return counter.db.values<std::string>("SELECT ifnull(sql,name) FROM sqlite_master");
  };
  const auto first = layout();
  init_schema(counter.state.db_path);
  EXPECT_EQ(layout(), first);
  EXPECT_EQ(counter.db.values<std::int64_t>("SELECT version FROM schema_migrations"),
            std::vector<std::int64_t>{1});
}

TEST(Schema, AnOlderFileGainsItsColumnsBeforeTheirIndexes) {
  const TemporaryFolder folder;
  const auto file = folder.path() / "old.sqlite3";
  // The temporary Connection makes the file and closes at the end of this statement, before
  // init_schema opens it.
  Connection(file).execute(
      "CREATE TABLE registers(id TEXT PRIMARY KEY, name TEXT NOT NULL);"
      "INSERT INTO registers VALUES('r1','Front');"
      "CREATE TABLE auth_session(id TEXT PRIMARY KEY, user_id TEXT);"
      "INSERT INTO auth_session VALUES('current','u1')");
  init_schema(file);

  auto db = open_connection(file);
  // The name survives, while the two statuses come from the defaults of the added columns.
  EXPECT_EQ(db.value<std::string>("SELECT name||' '||status||' '||sync_status FROM registers"),
            "Front AVAILABLE SYNCED");
  // remembered_password is added without a default, so the existing row has NULL there.
  EXPECT_TRUE(db.has_row("SELECT 1 FROM auth_session WHERE user_id='u1' AND remembered_password IS NULL"));
}

TEST(Schema, TheAuditCannotBeRewritten) {
  TestCounter counter;
  // Each table needs a row, because SQLite runs triggers and checks row by row: a change to an
  // empty table would go through and prove nothing.
  counter.db.execute(
      "INSERT INTO desktop_activity_events VALUES('e','m','a','s','r','{}','now');"
      "INSERT INTO desktop_activity_delivery(event_id,sequence) VALUES('e',1);"
      "INSERT INTO desktop_register_delivery VALUES('q','s','r','m','a','OPEN','{}',0,NULL);"
      "INSERT INTO desktop_print_requests VALUES('p','sale','a','r',1,'COMPLETED','s');"
      "INSERT INTO desktop_activity_bridges VALUES('b','s','t','r','m','a','{}',0);"
      "INSERT INTO desktop_register_origins VALUES('s','r','m','a',0,'NATIVE_OPEN')");
  // Each pair is a change and the text that failure_of must return for it. The order matters, as
  // the cases share their rows: `acknowledged` of the delivery goes to 1 first, and the next case
  // then tries to bring it back to 0.
  const std::pair<const char*, const char*> cases[] = {
      {"UPDATE desktop_activity_events SET actor_id='x'", "Cashier activity is append-only"},
      {"DELETE FROM desktop_activity_events", "Cashier activity is append-only"},
      {"UPDATE desktop_activity_delivery SET acknowledged=1", ""},
      {"UPDATE desktop_activity_delivery SET acknowledged=0", "Acknowledged activity is immutable"},
      {"DELETE FROM desktop_activity_delivery", "Activity delivery history is immutable"},
      {"UPDATE desktop_register_delivery SET acknowledged=1,reply='{}'", ""},
      {"UPDATE desktop_register_delivery SET payload='[]'", "Register request is immutable"},
      {"UPDATE desktop_print_requests SET number=2", "Print request is immutable"},
      {"UPDATE desktop_activity_bridges SET acknowledged=1", ""},
      {"UPDATE desktop_activity_bridges SET original_session='x'", "Cart transfer request is immutable"},
      {"UPDATE desktop_register_origins SET opening_minor=1", "Original register identity is immutable"},
      {"DELETE FROM desktop_register_origins", "Original register identity is immutable"},
  };
  for (const auto& change : cases) {
    // No transaction is open, so SQLite undoes a refused change by itself and the next case finds
    // the rows untouched. The SQL is printed on a mismatch to tell which case it was.
    EXPECT_EQ(failure_of([&] { counter.db.run(change.first); }), change.second) << change.first;
  }
}

}  // namespace
}  // namespace pos::db
