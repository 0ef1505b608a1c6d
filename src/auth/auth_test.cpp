/*
 * Covers sign-in rules that need no database, then uses a fixture to check how session metadata
 * and tokens are stored. The database tests follow one token pair through the session row, the
 * memory cache and the saved authorization of each cashier, which have to change together for the
 * signed-in cashier and stay apart for others.
 */
#include <gtest/gtest.h>

#include "auth/demo.h"
#include "auth/saved_login.h"
#include "auth/session.h"
#include "auth/token_store.h"
#include "auth/verifier.h"
#include "db/testing.h"

namespace pos::auth {
namespace {

TEST(SavedCashier, IsKnownByEmailOrByThePhonesDigits) {
  const auto passes = [](const char* identifier, const char* phone) {
    return failure_of([&] { check_saved_cashier_identity(identifier, "Bilal@shop.example", phone); }).empty();
  };
  EXPECT_TRUE(passes(" BILAL@shop.example ", "+923001"));
  // Punctuation is dropped, so "+92 300-1" and "+923001" both become 923001. A 00 prefix is not
  // turned into a plus, and text without digits must not match a phone without digits.
  EXPECT_TRUE(passes("+92 300-1", "+923001"));
  EXPECT_FALSE(passes("00923001", "+923001"));
  EXPECT_FALSE(passes(" ", "+923001"));
  EXPECT_FALSE(passes("anyone", ""));
  EXPECT_FALSE(passes("any+one", "+"));
}

TEST(Verifier, KnowsOnlyItsOwnPassword) {
  const auto verifier = hash_offline_verifier("secret");
  EXPECT_TRUE(verifier.starts_with("$argon2id$v=19$m=19456,t=2,p=1$"));
  // Each hash has its own random salt, so the same password gives different text and has to be
  // checked through check_offline_verifier, not by comparing strings.
  EXPECT_NE(verifier, hash_offline_verifier("secret"));
  check_offline_verifier(verifier, "secret");
  EXPECT_EQ(failure_of([&] { check_offline_verifier(verifier, "secret "); }),
            "Offline password did not match saved verifier.");
  EXPECT_EQ(failure_of([&] { check_offline_verifier("damaged", "secret"); }),
            "Saved offline verifier is invalid.");
}

TEST(Demo, ExistsOnlyWhenBothListsNameTheInput) {
  const DemoSettings settings{
      .identities = "demo,guest@shop.example", .passwords = "Show", .email = "d@shop.example"};
  // Both inputs are trimmed, but only the identity ignores case: "Show" is accepted and "show" is
  // not. Empty settings must not match empty input.
  EXPECT_EQ(demo_session(settings, {" DEMO ", " Show "})->user.email, "d@shop.example");
  EXPECT_FALSE(demo_session(settings, {"demo", "show"}));
  EXPECT_FALSE(demo_session({}, {"", ""}));
}

// GoogleTest builds a new fixture for each test, so each starts with its own database and state.
class Session : public testing::Test, protected db::TestCounter {};

TEST_F(Session, MetadataKeepsWhatIsNotGivenAndRespectsTheInstallLock) {
  store_auth_session_metadata(state,
                              {.merchant_id = "demo-merchant", .email = "a@b", .permissions = {"orders"}});
  // The omitted email keeps its old value, while the omitted permissions become an empty list.
  // Moving from demo-merchant to m1 is allowed; moving on from m1 to m2 is refused.
  store_auth_session_metadata(state, {.merchant_id = "m1"});
  EXPECT_EQ(read_session(db)->email, "a@b");
  EXPECT_TRUE(read_session(db)->permissions.empty());
  EXPECT_TRUE(failure_of([&] {
                store_auth_session_metadata(state, {.merchant_id = "m2"});
              }).starts_with("MERCHANT_DEVICE_LOCKED: "));
}

TEST_F(Session, ARenewalReachesEveryCopyOfThatCashiersTokensAndNoOthers) {
  db.run(
      "INSERT INTO auth_session(id,merchant_id,user_id,access_token,refresh_token) VALUES('current','m','u','a1','r1')");
  EXPECT_EQ(live_access_token(state, db), "a1");

  // False means that the renewed cashier is not the one signed in: the pair is saved under that
  // cashier alone, and the live token stays a1.
  EXPECT_FALSE(store_renewed_tokens(state, db, "m", "other", "r1", {"x", "y"}));
  EXPECT_EQ(live_access_token(state, db), "a1");
  EXPECT_EQ(load_cashier_authorization(db, "m", "other")["accessToken"], "x");

  EXPECT_TRUE(store_renewed_tokens(state, db, "m", "u", "r1", {"a2", "r2"}));
  EXPECT_EQ(state.access_token_cache.get(), "a2");
  EXPECT_EQ(read_session_tokens(db).refresh_token, "r2");
  EXPECT_EQ(load_cashier_authorization(db, "m", "u")["refreshToken"], "r2");

  // An access token that cannot be read back counts as absent and raises no error.
  db.run("UPDATE auth_session SET access_token=x'00'");
  EXPECT_EQ(read_session_tokens(db).access_token, std::nullopt);
}

// A put-back copy's session row may hold the very pair that the cloud refused: copying it again keeps the
// wait.
TEST_F(Session, ACashiersWaitToSignInEndsOnlyWithAPairOtherThanTheRefusedOne) {
  db.run(
      "INSERT INTO auth_session(id,merchant_id,user_id,access_token,refresh_token) VALUES('current','m','u','a1','r1')");
  const auto waiting = [&] {
    return db.value<std::int64_t>("SELECT count(*) FROM desktop_activity_sign_in_needed");
  };
  mark_sign_in_needed(db, "m", "u", "r1");
  // The session row still holds r1, the refused token, so this copy does not end the wait.
  remember_cashier_authorization(db);
  EXPECT_EQ(waiting(), 1);

  store_renewed_tokens(state, db, "m", "other", "r0", {"x", "y"});
  EXPECT_EQ(waiting(), 1);
  // Writing a different pair to the session is enough to end the wait, with no separate call to
  // clear it.
  write_session_tokens(db, {"a2", "r2"});
  EXPECT_EQ(waiting(), 0);
}

}  // namespace
}  // namespace pos::auth
