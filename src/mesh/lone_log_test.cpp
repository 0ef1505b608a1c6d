/*
 * Drives LoneLogCheck with made-up times and a map in place of the counters' answers, so that no
 * test has to wait. The first test gives each row a new check and a single judgement; the second
 * takes one check through several, to show what it carries from one to the next.
 */
#include "mesh/lone_log.h"

#include <gtest/gtest.h>

#include <map>

namespace pos::mesh {
namespace {

using namespace std::chrono_literals;
using Clock = LoneLogCheck::Clock;

constexpr LogPosition kOwn{3, 40};

TEST(LoneLog, ALogThatNamesOnlyThisCounterIsTheShopsUntilAnotherCounterTellsOfALongerOne) {
  struct Case {
    std::string name;
    std::set<std::uint64_t> others;
    // A node in `others` but not in this map is one that has not answered.
    std::map<std::uint64_t, LogPosition> told;
    Clock::duration since_start;
    LoneLog verdict;
  };
  const std::vector<Case> cases{
      {"alone, just started", {}, {}, 1s, LoneLog::kListening},
      {"alone", {}, {}, 3s, LoneLog::kAlone},
      {"another named, not heard yet", {2}, {}, 3s, LoneLog::kDoubted},
      {"another named, not heard yet, just started", {2}, {}, 0s, LoneLog::kDoubted},
      {"a counter that joined, on the first log", {2}, {{2, {1, 1}}}, 0s, LoneLog::kAlone},
      {"as far as this one", {2}, {{2, kOwn}}, 3s, LoneLog::kAlone},
      {"further by index", {2}, {{2, {3, 41}}}, 3s, LoneLog::kBehind},
      {"further by term", {2}, {{2, {4, 12}}}, 3s, LoneLog::kBehind},
      {"one of two further", {2, 3}, {{3, {5, 90}}}, 3s, LoneLog::kBehind},
      {"one of two not heard", {2, 3}, {{2, {1, 1}}}, 3s, LoneLog::kDoubted},
  };
  for (const auto& row : cases) {
    const auto started = Clock::now();
    // A check remembers which counters told of a log no further, so one shared between rows would
    // let node 2 of an earlier row pass unasked in a later one.
    LoneLogCheck check(started);
    const auto standing = [&](std::uint64_t node) -> std::optional<Standing> {
      const auto found = row.told.find(node);
      return found == row.told.end() ? std::nullopt : std::optional(Standing{false, found->second});
    };
    EXPECT_EQ(check.judge(row.others, kOwn, standing, started + row.since_start), row.verdict) << row.name;
  }
}

// A counter switched off, or cut off, may hold the shop's log: a copy from before it joined never leads over
// it.
TEST(LoneLog, ACounterOfTheShopThatNeverTellsKeepsTheLogDoubted) {
  const auto started = Clock::now();
  LoneLogCheck check(started);
  std::map<std::uint64_t, LogPosition> told;
  // Reads `told` by reference, so a change to the map between judgements is what the next one
  // hears.
  const auto standing = [&](std::uint64_t node) -> std::optional<Standing> {
    const auto found = told.find(node);
    return found == told.end() ? std::nullopt : std::optional(Standing{false, found->second});
  };
  for (const auto since : {0s, 9s, 11s, 600s})
    EXPECT_EQ(check.judge({2}, kOwn, standing, started + since), LoneLog::kDoubted) << since.count();
  // {3, 12} is behind {3, 40}, so this answer lifts the doubt at once, however long it lasted.
  told[2] = {3, 12};
  EXPECT_EQ(check.judge({2}, kOwn, standing, started + 601s), LoneLog::kAlone);
  // A counter heard of later is asked in turn, and one that told is not asked again.
  told.erase(2);
  EXPECT_EQ(check.judge({2, 3}, kOwn, standing, started + 602s), LoneLog::kDoubted);
  EXPECT_EQ(check.judge({2, 3}, kOwn, standing, started + 700s), LoneLog::kDoubted);
  // The term decides before the index: {4, 1} is further than {3, 40}.
  told[3] = {4, 1};
  EXPECT_EQ(check.judge({2, 3}, kOwn, standing, started + 701s), LoneLog::kBehind);
}

}  // namespace
}  // namespace pos::mesh
