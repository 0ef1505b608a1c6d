/*
 * Checks that status 409 alone counts as a final refusal, so that time-outs, sign-in problems and
 * server errors leave activity queued.
 */
#include "activity/delivery/courier.h"

#include <gtest/gtest.h>

namespace pos::activity {
namespace {

TEST(Courier, OnlyAConflictIsARefusalForGood) {
  EXPECT_TRUE(refused_for_good({409, Json::object({{"message", "The cart was already sold"}})}));
  for (const int status : {0, 200, 400, 401, 403, 404, 429, 500, 502, 503}) {
    EXPECT_FALSE(refused_for_good({status, Json()})) << status;
  }
}

}  // namespace
}  // namespace pos::activity
