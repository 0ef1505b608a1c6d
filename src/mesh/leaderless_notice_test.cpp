/*
 * Checks may_go_on_from alone, row by row, with no clock or notice involved.
 */
#include "mesh/leaderless_notice.h"

#include <gtest/gtest.h>

namespace pos::mesh {
namespace {

// Positions compare by their first number, the term, before the second: kLaterTerm {3, 11} is
// further than kLong {2, 14}, although 11 is less than 14.
constexpr LogPosition kShort{2, 10};
constexpr LogPosition kLong{2, 14};
constexpr LogPosition kLaterTerm{3, 11};

TEST(Standstill, OffersTheStepOnlyOnTheFurthestCopyThatWentBackWhileEveryOtherVoterTells) {
  // `others` holds one entry for each other voter; std::nullopt stands for one not heard, and is
  // enough to turn the offer down.
  struct Case {
    std::string name;
    Standing own;
    std::vector<std::optional<Standing>> others;
    bool offered;
  };
  const std::vector<Case> cases{
      {"the furthest of two that went back", {true, kLong}, {Standing{true, kShort}}, true},
      {"as far as another that went back", {true, kLong}, {Standing{true, kLong}}, true},
      {"behind another that went back", {true, kShort}, {Standing{true, kLong}}, false},
      {"behind by the term of the last entry", {true, kLong}, {Standing{true, kLaterTerm}}, false},
      // It leads with this one's vote.
      {"behind a copy that did not go back", {true, kShort}, {Standing{false, kLong}}, true},
      {"a voter not heard", {true, kLong}, {Standing{true, kShort}, std::nullopt}, false},
      {"a copy that did not go back", {false, kLong}, {Standing{true, kShort}}, false},
  };
  for (const auto& [name, own, others, offered] : cases)
    EXPECT_EQ(may_go_on_from(own, others), offered) << name;
}

}  // namespace
}  // namespace pos::mesh
