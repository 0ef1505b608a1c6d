/*
 * Runs the receipt check and the commit check over one table of batch lists, so that each row
 * shows where the two agree and where they part. Refund amounts are then tried on both sides of
 * half a paisa.
 */
#include "sync/verification.h"

#include <gtest/gtest.h>

#include "base/testing.h"

namespace pos::sync {
namespace {

Json sale_with(const char* allocations) {
  return Json::object(
      {{"items",
        Json::array({Json::object({{"productId", "p"}, {"batchAllocations", Json::parse(allocations)}})})}});
}

TEST(Verification, BatchesMustBeTheSameInAnyOrder) {
  const auto* two = R"([{"batchId":"B1","quantity":2},{"batchId":"B2","quantity":1}])";
  const auto* reversed = R"([{"batchId":"B2","quantity":1},{"batchId":"B1","quantity":2}])";
  const auto* one = R"([{"batchId":"B1","quantity":3}])";
  // The same fractional quantity on both sides still fails as a receipt, yet passes as a commit.
  const auto* malformed = R"([{"batchId":"B1","quantity":1.5}])";
  struct Case {
    const char* sold;
    const char* booked;
    bool receipt_matches;
    bool commit_matches;
  };
  const Case cases[] = {{two, reversed, true, true},
                        {two, one, false, false},
                        {one, "null", false, false},
                        {"null", one, true, false},
                        {malformed, malformed, false, true}};
  for (const auto& [sold, booked, receipt_matches, commit_matches] : cases) {
    EXPECT_EQ(receipt_matches_server_sale(sale_with(sold), sale_with(booked)), receipt_matches)
        << sold << booked;
    EXPECT_EQ(commit_matches_server_sale(sale_with(sold), sale_with(booked)), commit_matches)
        << sold << booked;
  }
  // A reply without items fails, though a receipt may differ where the counter named no batches.
  EXPECT_FALSE(receipt_matches_server_sale(sale_with(one), Json::object()));
}

TEST(Verification, RefundAmountsAgreeToThePaisa) {
  // 99.996 rounds to 100.00, while 99.994 below rounds to 99.99.
  EXPECT_TRUE(refund_amounts_agree(99.996, 100));
  EXPECT_TRUE(refund_amounts_agree(125.5, "125.50"));
  EXPECT_FALSE(refund_amounts_agree(99.994, 100));
  // A missing amount is not zero.
  EXPECT_FALSE(refund_amounts_agree(0, Json()));
}

}  // namespace
}  // namespace pos::sync
