#include "mesh/stock_debt.h"

#include <gtest/gtest.h>

#include "db/device.h"
#include "db/testing.h"

namespace pos::mesh {
namespace {

using namespace std::chrono_literals;
using Clock = CloudStockDebt::Clock;

struct CloudStockDebtTest : ::testing::Test {
  CloudStockDebt debt() {
    return CloudStockDebt([this] { return db::open_connection(counter.state.db_path); });
  }

  db::TestCounter counter;
  coordinator::CoordinatorState state = coordinator::open_memory_coordinator_store({"m", "s", "cluster"});
  Clock::time_point start = Clock::now();
};

// Heard of in a message, it holds sales ten seconds, and again once this counter comes to lead; only a
// recount past it settles it, and a late word of the same debt is not taken up again.
TEST_F(CloudStockDebtTest, HoldsSalesForAWhileUntilARecountPastItIsApplied) {
  auto heard = debt();
  heard.hear(40, start);
  EXPECT_TRUE(heard.keep_up(state, false, start + 9s).holds_sales);
  EXPECT_FALSE(heard.keep_up(state, false, start + 11s).holds_sales);
  EXPECT_TRUE(heard.keep_up(state, true, start + 12s).holds_sales);
  EXPECT_FALSE(heard.keep_up(state, true, start + 23s).holds_sales);

  state.recounted_at = 40;
  EXPECT_EQ(heard.keep_up(state, true, start + 24s).owed_since, 40);
  state.recounted_at = 41;
  EXPECT_EQ(heard.keep_up(state, true, start + 24s).owed_since, 0);
  heard.hear(40, start + 25s);
  EXPECT_EQ(heard.keep_up(state, true, start + 25s).owed_since, 0);
  heard.hear(57, start + 26s);
  const auto again = heard.keep_up(state, true, start + 26s);
  EXPECT_EQ(again.owed_since, 57);
  EXPECT_TRUE(again.holds_sales);
}

// Only the counter at which the owner took the step keeps it, through a restart, until it is settled.
TEST_F(CloudStockDebtTest, IsKeptWhereTheOwnerTookTheStepUntilItIsSettled) {
  {
    auto heard = debt();
    heard.hear(12, start);
  }
  EXPECT_EQ(debt().owed_since(), 0);
  {
    auto here = debt();
    here.owe_from_here(30, start);
  }
  auto restarted = debt();
  EXPECT_EQ(restarted.owed_since(), 30);
  EXPECT_TRUE(restarted.keep_up(state, false, Clock::now()).holds_sales);
  state.recounted_at = 31;
  EXPECT_EQ(restarted.keep_up(state, false, Clock::now()).owed_since, 0);
  EXPECT_EQ(db::read_device_setting(counter.db, "mesh_stock_owed_since"), std::nullopt);
  EXPECT_EQ(debt().owed_since(), 0);
}

}  // namespace
}  // namespace pos::mesh
