/*
 * Checks the limit on pairing attempts and the filter of invitation codes. Both tests work on the
 * guard's process-wide state, so each relies on addresses or codes that no other test uses.
 */
#include "lan/pairing_guard.h"

#include <gtest/gtest.h>

#include <chrono>

#include "base/bytes.h"
#include "base/error.h"

namespace pos::lan {
namespace {

std::int64_t unix_in(std::chrono::seconds from_now) {
  const auto now = std::chrono::system_clock::now().time_since_epoch() + from_now;
  return std::chrono::duration_cast<std::chrono::seconds>(now).count();
}

// The 50 calls take far less than the 2 s that earn another attempt, so just the initial 10 pass.
// The second address has its own allowance.
TEST(PairingGuard, AGuesserRunsOutOfAttemptsAndNobodyElseDoes) {
  int admitted = 0;
  for (int attempt = 0; attempt < 50; ++attempt) {
    try {
      admit_pairing_attempt("10.0.0.66");
      ++admitted;
    } catch (const Error& refusal) {
      EXPECT_STREQ(refusal.what(), "Too many pairing attempts. Try again shortly.");
    }
  }
  EXPECT_EQ(admitted, 10);
  EXPECT_NO_THROW(admit_pairing_attempt("10.0.0.7"));
}

TEST(PairingGuard, OnlyAnOpenInvitationsCodeGoesOnToTheDatabase) {
  note_open_invitation(sha256_hex("open-code"), unix_in(std::chrono::seconds(600)));
  // Already past its expiry when noted, so the lookup must refuse it although its hash was stored.
  note_open_invitation(sha256_hex("old-code"), unix_in(std::chrono::seconds(-1)));
  EXPECT_TRUE(may_be_open_invitation("open-code"));
  EXPECT_FALSE(may_be_open_invitation("old-code"));
  EXPECT_FALSE(may_be_open_invitation("guessed-code"));
}

}  // namespace
}  // namespace pos::lan
