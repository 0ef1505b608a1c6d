#include "mesh/known_counters.h"

#include <gtest/gtest.h>

namespace pos::mesh {
namespace {

using namespace std::chrono_literals;

// Counts how many of `names` new names are let in at `now`.
int let_in(KnownCounters& known, std::uint64_t& next, int names, KnownCounters::Clock::time_point now) {
  int heard = 0;
  for (int name = 0; name < names; ++name) heard += known.may_hear(next++, now) ? 1 : 0;
  return heard;
}

TEST(KnownCounters, AFloodOfNewNamesLetsInOneInAWhileAndNeverKeepsOutAKnownOne) {
  const auto start = KnownCounters::Clock::now();
  KnownCounters known(start);
  known.know(2);
  std::uint64_t next = 1000;
  EXPECT_EQ(let_in(known, next, 3000, start), 16);  // a shop's worth at once
  EXPECT_TRUE(known.may_hear(2, start));
  EXPECT_TRUE(known.may_hear(1000, start));  // let in lately, so heard again
  EXPECT_TRUE(known.knows(1000));
  EXPECT_FALSE(known.knows(next));
  EXPECT_EQ(let_in(known, next, 3000, start + 1s), 0);
  EXPECT_EQ(let_in(known, next, 3000, start + 5s), 1);
  EXPECT_EQ(let_in(known, next, 3000, start + 7500ms), 0);
  EXPECT_EQ(let_in(known, next, 3000, start + 10s), 1);
  // Once the flood has stopped a while, as many as at first come in at once, and no more.
  const auto later = start + 100s;
  EXPECT_EQ(let_in(known, next, 3000, later), 16);
  EXPECT_FALSE(known.may_hear(1000, later));  // pushed out by newer ones since
  EXPECT_TRUE(known.may_hear(2, later));

  // One known from now on, as when the cloud's roster names it, is heard whatever else comes.
  EXPECT_TRUE(known.know(7));
  EXPECT_FALSE(known.know(7));
  EXPECT_TRUE(known.may_hear(7, later));
}

}  // namespace
}  // namespace pos::mesh
