/*
 * Checks that asking for the status requeues interrupted rows without losing their errors, and
 * that retiring the old register events is left to a separate call.
 */
#include "sync/status.h"

#include <gtest/gtest.h>

#include "db/testing.h"
#include "sync/push/outbox.h"

namespace pos::sync {
namespace {

// Two mutations in flight, one with an error and one without, show both sides of the COALESCE. In
// the outbox one event is in flight, and one old register event has failed.
class InterruptedRows : public testing::Test, protected db::TestCounter {
 protected:
  InterruptedRows() {
    db.run(R"(INSERT INTO sync_mutations(client_mutation_id,device_id,entity_type,action,payload_json,
                                         sync_status,last_error)
              VALUES('cut','d','NOTE','SAVE','{}','SYNCING',NULL),
                    ('refused','d','NOTE','SAVE','{}','SYNCING','Mutation rejected'))");
    db.run(R"(INSERT INTO sync_outbox(id,event_type,payload_json,status)
              VALUES('order','ONLINE_ORDER_STATUS','{}','PENDING_SYNC'),
                    ('opened','POS_REGISTER_OPENED','{}','FAILED'))");
  }
};

TEST_F(InterruptedRows, TheStatusShowsThemAsWaitingAndKeepsTheirLastError) {
  const auto status = outbox_status(state);
  // Three are queued: both mutations and the order. The failed one is the register event, which
  // the reset leaves alone.
  EXPECT_EQ(std::tuple(status.queued, status.pending, status.failed), std::tuple(3, 0, 1));
  // In SQLite, joining text with NULL gives NULL, so this also relies on each row having an error
  // by now.
  EXPECT_EQ(db.values<std::string>("SELECT sync_status||' '||last_error FROM sync_mutations ORDER BY rowid"),
            (std::vector<std::string>{"PENDING Previous sync was interrupted before completion",
                                      "PENDING Mutation rejected"}));
  EXPECT_EQ(db.values<std::string>("SELECT status FROM sync_outbox ORDER BY rowid"),
            (std::vector<std::string>{"QUEUED", "FAILED"}));

  retire_legacy_register_events(db);  // only a run does this, so that they are never sent
  // The dash stands for an error that is NULL.
  EXPECT_EQ(
      db.values<std::string>("SELECT status||' '||COALESCE(last_error,'-') FROM sync_outbox ORDER BY rowid"),
      (std::vector<std::string>{"QUEUED Previous sync was interrupted before completion", "SYNCED -"}));
}

}  // namespace
}  // namespace pos::sync
