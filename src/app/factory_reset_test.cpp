/*
 * Runs factory_reset against a real test database and reads the outcome from its tables, token
 * caches and backup folder. One test follows a counter through an accepted, a refused and a
 * confirmed reset; the other holds the database elsewhere and expects an immediate refusal.
 */
#include "app/factory_reset.h"

#include <gtest/gtest.h>

#include "db/gate.h"
#include "db/testing.h"

namespace pos::app {
namespace {

constexpr auto kUnsent =
    "Confirm deletion of pending offline sales and sync conflicts before Factory Reset. No data was deleted.";

std::int64_t count(db::Connection& db, const std::string& sql) {
  return db.value<std::int64_t>(sql);
}

std::vector<std::filesystem::path> backups_of(const db::TestCounter& counter) {
  std::vector<std::filesystem::path> files;
  const auto folder = counter.folder.path() / "factory-reset-backups";
  // The folder is made by the first backup, and iterating over a missing directory would throw.
  if (!std::filesystem::exists(folder)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    files.push_back(entry.path() / "brimvale-pos.sqlite3");
  }
  return files;
}

TEST(FactoryReset, KeepsUnsentDataUntilTheOperatorLetsItGo) {
  db::TestCounter counter;
  auto& db = counter.db;
  // The quote inside the table name proves that names are escaped before they go into DELETE.
  db.execute(R"(CREATE TABLE "odd""name" (n INTEGER); INSERT INTO "odd""name" VALUES (1);
                CREATE TABLE coordinator_outbox (acknowledged INTEGER);
                INSERT INTO coordinator_outbox VALUES (1);
                INSERT INTO device_metadata(key,value) VALUES ('deviceId','d1'))");
  const auto triggers = count(db, "SELECT COUNT(*) FROM sqlite_master WHERE type='trigger'");
  counter.state.access_token_cache.set("access");
  counter.state.refresh_token_cache.set("refresh");

  factory_reset(counter.state, std::nullopt);  // an acknowledged outbox row is not unsent
  EXPECT_EQ(count(db, R"(SELECT COUNT(*) FROM "odd""name")"), 0);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM device_metadata"), 0);
  // The migration record must survive, since the emptied tables keep their schema.
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM schema_migrations"), 1);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM sqlite_master WHERE type='trigger'"), triggers);
  EXPECT_EQ(counter.state.access_token_cache.get(), std::nullopt);
  EXPECT_EQ(counter.state.refresh_token_cache.get(), std::nullopt);

  db.execute("INSERT INTO coordinator_outbox VALUES (0)");
  for (const auto discard : {std::optional<bool>(), std::optional(false)}) {
    // A missing answer and an explicit false are refused alike, with the new row still unsent.
    EXPECT_EQ(failure_of([&] { factory_reset(counter.state, discard); }), kUnsent);
  }
  // Still the one backup from the first reset: the refused attempts stopped before writing any.
  EXPECT_EQ(backups_of(counter).size(), 1u);
  factory_reset(counter.state, true);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM coordinator_outbox"), 0);

  // Two resets within a second still keep two backups, each whole and holding what was there before.
  const auto backups = backups_of(counter);
  ASSERT_EQ(backups.size(), 2u);
  std::int64_t kept = 0;
  for (const auto& file : backups) {
    db::Connection backup(file, db::Connection::Access::kReadOnly);
    EXPECT_EQ(backup.value<std::string>("PRAGMA integrity_check"), "ok");
    kept += count(backup, R"(SELECT COUNT(*) FROM "odd""name")") +
            count(backup, "SELECT COUNT(*) FROM coordinator_outbox WHERE acknowledged=0");
  }
  // The first backup holds one row of the oddly named table and no unacknowledged outbox row, the
  // second none and one: (1 + 0) + (0 + 1) = 2. The sum does not depend on the order in which the
  // directory lists them.
  EXPECT_EQ(kept, 2);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM sqlite_master WHERE type='trigger'"), triggers);
}

TEST(FactoryReset, NeverWaitsForAnotherDatabaseUser) {
  db::TestCounter counter;
  {
    // The lease lives until the end of this block, so the reset meets it when it asks for the
    // exclusive hold.
    const auto lease = db::enter_maintenance_gate();
    EXPECT_EQ(failure_of([&] { factory_reset(counter.state, true); }),
              "A login or database operation is still running. Wait for it to finish, then retry Factory "
              "Reset.");
  }
  {
    const auto hold = db::ExclusiveHold::try_take();
    ASSERT_TRUE(hold);
    EXPECT_EQ(failure_of([&] { factory_reset(counter.state, true); }), "Query is not read-only");
  }
  // Consent was given both times, yet neither attempt got as far as writing a backup.
  EXPECT_TRUE(backups_of(counter).empty());
}

}  // namespace
}  // namespace pos::app
