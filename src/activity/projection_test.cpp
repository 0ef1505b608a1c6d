/*
 * Tests the session summaries by logging events at chosen times, given as small millisecond
 * values, and reading back the stored state. The first test checks the basket comparison on its
 * own; the next ones cover holds, alerts and when a review is forgiven. The rest damage summaries,
 * checkpoint or counts directly in the database and check what a rebuild repairs and what it
 * leaves alone.
 */
#include "activity/projection.h"

#include <gtest/gtest.h>

#include "activity/basket.h"
#include "activity/event_log.h"
#include "activity/testing.h"
#include "base/time.h"

namespace pos::activity {
namespace {

struct Projections : testing::Test, TestShop {
  // Without a basket the event carries null, which leaves the session's basket as it was.
  void happen(const char* kind, std::int64_t at_ms, const Json& basket = {}) {
    happen_in(session, kind, at_ms, basket);
  }

  void happen_in(const std::string& in_session, const char* kind, std::int64_t at_ms, const Json& basket) {
    auto event = new_event(kind, new_uuid(), in_session);
    // The summary reckons with this time and not with the real clock, so a two-minute hold needs
    // no waiting.
    event.set("occurredAt", iso_millis(Time(std::chrono::milliseconds(at_ms))));
    event.set("basket", basket);
    append_current_cashier_event(db, event, till, kNormalDelivery);
  }

  Json summary(std::string_view key) { return projection(session)[key]; }

  const std::string session = new_uuid();
};

TEST(Baskets, OnlyRemovalsAndRepricingNeedReview) {
  // Three units at 40 cost 100 here, not 120, so the cases show that removals are valued by share
  // of the line total: one unit is 33, two are 67 and all three are 100. Adding units or lines
  // needs no review. A lower price, line total or a changed tax removes nothing, yet does need
  // one.
  const auto before = R"({"lines":[{"key":"a","quantity":3,"unitPriceMinor":40,"lineTotalMinor":100}]})"_json;
  const struct {
    const char* after;
    std::int64_t units, minor;
    bool review;
  } cases[] = {
      {R"({"lines":[{"key":"a","quantity":2,"unitPriceMinor":40}]})", 1, 33, true},
      {R"({"lines":[{"key":"a","quantity":1,"unitPriceMinor":40}]})", 2, 67, true},
      {R"({"lines":[]})", 3, 100, true},
      {R"({"lines":[{"key":"b","quantity":1},{"key":"a","quantity":4,"unitPriceMinor":40}]})", 0, 0, false},
      {R"({"lines":[{"key":"a","quantity":4,"unitPriceMinor":39}]})", 0, 0, true},
      {R"({"lines":[{"key":"a","quantity":3,"unitPriceMinor":40,"lineTotalMinor":99}]})", 0, 0, true},
      {R"({"lines":[{"key":"a","quantity":4,"unitPriceMinor":40}],"taxMinor":1})", 0, 0, true},
  };
  for (const auto& each : cases) {
    const auto change = compare_baskets(before, Json::parse(each.after));
    EXPECT_EQ(std::tie(change.removed_units, change.removed_minor, change.needs_review),
              std::tie(each.units, each.minor, each.review))
        << each.after;
  }
  const auto too_long = Json::object({{"lines", Json::Array(201)}});
  EXPECT_EQ(failure_of([&] { compare_baskets(before, too_long); }),
            "Activity basket exceeds supported limit.");
}

TEST_F(Projections, EachHoldOverTwoMinutesIsAlertedOnce) {
  happen("HOLD", 0, basket_of({{"a", 1}}));
  // Exactly two minutes, which is still within the limit.
  happen("RESUME", 120'000);
  EXPECT_EQ(summary("needsReview"), false);

  happen("HOLD", 200'000);
  // Ignored, as the cart is already on hold since 200,000.
  happen("HOLD", 210'000);
  // The cart has now waited 130,000 ms, so this sweep alerts it; the next sweep and the RESUME
  // find hold 2 already alerted.
  sweep_long_holds(db, 330'000);
  sweep_long_holds(db, 340'000);
  happen("RESUME", 350'000);
  EXPECT_EQ(summary("longHolds"), 1);
  // 120,000 from the first hold and 150,000 from the second, which runs from 200,000 to 350,000.
  EXPECT_EQ(summary("holdMs"), 270'000);
  EXPECT_EQ(summary("needsReview"), true);
  EXPECT_EQ(db.values<std::string>("SELECT id||'@'||created_ms FROM cashier_activity_alerts"),
            std::vector{session + ":LONG_HOLD:2@330000"});
}

TEST_F(Projections, ALongHoldIsForgivenWhenTheCartIsSoldUnchanged) {
  happen("HOLD", 0, basket_of({{"a", 1}, {"b", 2}}));
  // One millisecond over the limit, so the RESUME itself raises the alert without any sweep.
  happen("RESUME", 120'001);
  EXPECT_EQ(summary("needsReview"), true);
  // The same items in another order still count as the same basket.
  happen("COMPLETE", 130'000, basket_of({{"b", 2}, {"a", 1}}));
  EXPECT_EQ(summary("needsReview"), false);
  EXPECT_EQ(summary("longHolds"), 1);
}

TEST_F(Projections, ARemovalIsNotForgivenByPuttingTheItemBack) {
  happen("HOLD", 0, basket_of({{"a", 2}}));
  // Taking one unit off flags the session for a reason other than the hold. The sale then matches
  // the basket first held, but that does not clear the flag.
  happen("RESUME", 1, basket_of({{"a", 1}}));
  happen("COMPLETE", 2, basket_of({{"a", 2}}));
  EXPECT_EQ(summary("completedUnchanged"), true);
  EXPECT_EQ(summary("needsReview"), true);
}

TEST_F(Projections, AMissingOrStaleSummaryIsRebuiltFromTheLog) {
  happen("BASKET", 0, basket_of({{"a", 2}}));
  happen("CLEAR", 1, basket_of({}));
  const auto expected = projection(session);
  // The three ways a summary can be stale: it is missing, it is behind the newest event, or it is
  // of another version.
  for (const auto* damage :
       {"DELETE FROM cashier_activity_projection",
        "UPDATE cashier_activity_projection SET state=json_set(state,'$.lastEventId','x')",
        "UPDATE cashier_activity_projection SET state=json_set(state,'$.projectionVersion',0)"}) {
    db.execute(damage);
    db.execute("DELETE FROM cashier_activity_checkpoint");  // as a database of an earlier version has none
    rebuild_activity_projections(db);
    EXPECT_EQ(projection(session), expected) << damage;
  }
}

// A summary that looks stale shows that its session was not read.
TEST_F(Projections, StartUpReadsOnlyTheSessionsWithEventsSinceItsLastCheck) {
  happen("BASKET", 0, basket_of({{"a", 2}}));
  const auto checked = new_uuid();
  happen_in(checked, "BASKET", 0, basket_of({{"b", 1}}));
  rebuild_activity_projections(db);
  const auto current = projection(checked);
  // Makes the checked session look stale, although it has no event after the checkpoint. A rebuild
  // that read it would put the right event id back.
  db.run(
      "UPDATE cashier_activity_projection SET state=json_set(state,'$.lastEventId','x') WHERE session_id=?1",
      checked);
  const auto untouched = projection(checked);

  // An event stored without its summary, as by a crash of an earlier version between the two writes.
  auto late = db.value<Json>("SELECT payload FROM desktop_activity_events WHERE session_id=?1", session);
  late.set("eventId", new_uuid());
  late.set("kind", "CLEAR");
  late.set("basket", basket_of({}));
  // Written straight to the log, past the code that would also update the summary, so the
  // session's summary is now behind.
  db.run(
      "INSERT INTO desktop_activity_events(event_id,merchant_id,actor_id,session_id,register_id,payload) "
      "VALUES(?1,?2,?3,?4,?5,?6)",
      late["eventId"].text(), merchant, cashier, session, till, late.dump());
  rebuild_activity_projections(db);
  EXPECT_EQ(summary("lastEventId"), late["eventId"]);
  EXPECT_EQ(projection(checked), untouched);

  // A checkpoint of another version is not used, so all sessions are looked at and the damaged
  // summary is repaired at last.
  db.execute("UPDATE cashier_activity_checkpoint SET projection_version=0");
  rebuild_activity_projections(db);
  EXPECT_EQ(projection(checked), current);
}

TEST_F(Projections, EachShopCountsItsSummariesAsTheyComeAndGo) {
  const auto sessions = [&] {
    return db.find<std::int64_t>("SELECT sessions FROM cashier_activity_session_counts WHERE merchant_id=?1",
                                 merchant);
  };
  happen("BASKET", 0, basket_of({{"a", 2}}));
  happen("CLEAR", 1, basket_of({}));
  // Two events of one session make one summary, and it is summaries that are counted.
  EXPECT_EQ(sessions(), 1);
  db.execute("UPDATE cashier_activity_projection SET state=json_set(state,'$.lastEventId','x')");
  rebuild_activity_projections(db);
  // The rebuild deleted the summary and stored it again, which must leave the count where it was.
  EXPECT_EQ(sessions(), 1);

  // Summaries that an earlier version stored are counted once.
  db.execute("DELETE FROM cashier_activity_session_counts; DELETE FROM cashier_activity_checkpoint");
  // No summary is stale this time, so nothing is replayed; the count comes back because a missing
  // checkpoint has the sessions counted again.
  rebuild_activity_projections(db);
  EXPECT_EQ(sessions(), 1);
}

}  // namespace
}  // namespace pos::activity
