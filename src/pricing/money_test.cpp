/*
 * Checks that money is read exactly or not at all, and that splitting a payment over lines and
 * refunding it in parts neither loses nor creates a minor unit. Fixed cases pin the rounding and
 * the refusals; a random run then covers the allocation and the refunds together.
 */
#include "pricing/money.h"

#include <gtest/gtest.h>

#include <random>

#include "base/testing.h"
#include "pricing/original_paid.h"

namespace pos::pricing {
namespace {

TEST(Money, IsReadExactlyOrNotAtAll) {
  EXPECT_EQ(parse_money_cents("9999999999.99"), kMaxMoneyCents);
  for (const auto& value :
       Json::Array{"12", "12.5", ".50", "-1.00", "+1.00", " 1.00", "12345678901.00", 12.5}) {
    EXPECT_THROW(parse_money_cents(value), Error) << value.dump();
  }
  const std::pair<Json, std::optional<std::int64_t>> lenient[] = {
      {0.1 + 0.2, 30}, {"12", 1200}, {"12.5", 1250}, {12.345, {}},
      {"12.345", {}},  {".5", {}},   {-1, {}},       {true, {}}};
  for (const auto& [value, cents] : lenient) EXPECT_EQ(json_money_to_cents(value), cents) << value.dump();
}

TEST(OriginalPaid, TheRemainderFollowsTheKeysAndNotTheCart) {
  using Shares = std::vector<Int128>;
  // In key order the running shares of 100 are 33, 67 and 100, so a gets 33, b 34 and c 33. The
  // result is in the cart's order: c, a, b.
  EXPECT_TRUE(allocate_original_paid({{"c", 1}, {"a", 1}, {"b", 1}}, 100) == Shares({33, 33, 34}));
  // A prefix sorts first, so "ab" takes the rounded-up 3 although it comes second.
  EXPECT_TRUE(allocate_original_paid({{"ab0", 1}, {"ab", 1}}, 5) == Shares({2, 3}));
  EXPECT_EQ(failure_of([] {
              allocate_original_paid({{"a", 0}}, 1);
            }),
            "Original item amounts do not reconcile with payment.");
  EXPECT_EQ(failure_of([] {
              // The product of 2^100 and 2^100 does not fit 128 bits.
              allocate_original_paid({{"a", Int128{1} << 100}}, Int128{1} << 100);
            }),
            "Refund amount exceeds the supported limit.");
  // Two of three units are worth 667 in all, less than the 900 already refunded.
  EXPECT_EQ(failure_of([] { prorate_refund_amount(1000, 3, 1, 900, 1); }),
            "Earlier partial refunds need reconciliation.");
}

TEST(OriginalPaid, RefundsOfAnySplitAddUpToWhatWasPaid) {
  // The fixed seed repeats the same sales on each run.
  std::mt19937_64 random(7);
  const auto up_to = [&](std::int64_t most) { return static_cast<std::int64_t>(random() % most) + 1; };
  for (int sale = 0; sale < 2000; ++sale) {
    std::vector<OriginalPaidLine> lines(up_to(8));
    // Five possible keys for up to eight lines, so repeated keys occur too.
    for (auto& line : lines) line = {std::to_string(up_to(5)), up_to(1'000'000)};
    const Int128 paid = up_to(10'000'000);

    Int128 refunded_in_all = 0;
    for (const auto share : allocate_original_paid(lines, paid)) {
      const auto sold = up_to(30);
      Int128 refunded = 0;
      for (std::int64_t returned = 0, units = 0; returned < sold; returned += units) {
        units = up_to(sold - returned);
        refunded += prorate_refund_amount(share, sold, returned, refunded, units);
      }
      // Once all units are back, even one more is refused.
      ASSERT_THROW(prorate_refund_amount(share, sold, sold, refunded, 1), Error);
      refunded_in_all += refunded;
    }
    ASSERT_TRUE(refunded_in_all == paid) << "sale " << sale;
  }
}

}  // namespace
}  // namespace pos::pricing
