/*
 * These tests drive the activity log through a test shop with a signed-in cashier and compare the
 * exact failure text, where an empty string means success. They pin down when an event is accepted
 * into a session, and how a repeated request is told from a conflicting one. The last test follows
 * a cart session through to the owner's review and report, so signing in as another person partway
 * through is part of the setup.
 */
#include "activity/event_log.h"

#include <gtest/gtest.h>

#include "activity/review.h"
#include "activity/testing.h"

namespace pos::activity {
namespace {

struct EventLog : testing::Test, TestShop {
  std::string append(const Json& event) {
    return failure_of([&] { append_current_cashier_event(db, event, till, kNormalDelivery); });
  }

  const std::string session = new_uuid();
};

TEST_F(EventLog, AnEventIdIsGoodForOneContent) {
  auto event = new_event("BASKET", new_uuid(), session);
  EXPECT_EQ(append(event), "");
  EXPECT_EQ(append(event), "");
  EXPECT_EQ(append(new_event("HOLD", new_uuid(), session)), "");
  event.set("reason", "changed");
  EXPECT_EQ(append(event), "Activity request already used with different details.");
  // Three appends succeeded, but the repeated one queued nothing new, so the deliveries are
  // numbered 1 and 2.
  EXPECT_EQ(db.values<std::int64_t>("SELECT sequence FROM desktop_activity_delivery ORDER BY rowid"),
            (std::vector<std::int64_t>{1, 2}));
}

TEST_F(EventLog, ASessionTakesOnlyItsOwnCashiersEvents) {
  append(new_event("BASKET", new_uuid(), session));
  sign_in(colleague);
  EXPECT_EQ(append(new_event("BASKET", new_uuid(), session)),
            "Activity belongs to another cashier, counter or shop.");
  EXPECT_EQ(append(new_event("REVIEWED", new_uuid(), session)),
            "Only the owner can review an existing cashier session.");
  EXPECT_EQ(append(new_event("BASKET", "1", new_uuid())), "Invalid activity identity.");
  db.execute("DELETE FROM auth_session");
  EXPECT_EQ(append(new_event("BASKET", new_uuid(), new_uuid())),
            "Sign in before recording cashier activity.");
  // Of all these appends just the first was stored; a refused event leaves no trace in the log.
  EXPECT_EQ(kinds(), "BASKET");
}

TEST_F(EventLog, TheOwnerReviewsOnceWithANote) {
  const auto cleared = scan({{"a", 1}});
  scan({});
  const auto request = new_uuid();
  const auto review = [&](const std::string& note) {
    return failure_of([&] { activity_review(state, request, cleared, note); });
  };
  EXPECT_EQ(review("Seen"), "Only the owner can review cashier activity.");
  EXPECT_EQ(failure_of([&] { activity_report(state, {}, {}); }),
            "Only the owner can review cashier activity.");

  sign_in(owner);
  EXPECT_EQ(activity_report(state, {}, {})["alerts"], 1);
  EXPECT_EQ(review("  ok  "), "Enter a review note of 3–500 characters.");
  // This note is 500 code points long and still refused: the emoji takes two UTF-16 units, which
  // makes 501.
  EXPECT_EQ(review(std::string(499, 'x') + "😀"), "Enter a review note of 3–500 characters.");
  EXPECT_EQ(review(" Seen "), "");
  // The surrounding spaces do not count as different details, so this is a plain repeat of the
  // request above.
  EXPECT_EQ(review("Seen"), "");
  EXPECT_EQ(review("Other"), "Review request already used with different details.");

  const auto report = activity_report(state, cleared, {});
  EXPECT_EQ(report["alerts"], 0);
  EXPECT_EQ(report["pending"], 3);
  EXPECT_EQ(report["events"][2]["sequence"], 3);
  EXPECT_EQ(activity_report(state, {}, 1)["sessions"], Json::array());
}

}  // namespace
}  // namespace pos::activity
