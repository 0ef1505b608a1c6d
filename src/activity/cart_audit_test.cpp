#include <gtest/gtest.h>

#include "activity/cart_events.h"
#include "activity/left_behind.h"
#include "activity/testing.h"
#include "journal/sale_ledger.h"

namespace pos::activity {
namespace {

struct CartAudit : testing::Test, TestShop {};

TEST_F(CartAudit, EachEditAdvancesTheRevisionOrLeavesNothing) {
  const auto session = scan({{"a", 1}});
  EXPECT_EQ(scan({{"a", 2}}), session);
  const auto before = record();
  EXPECT_EQ(failure_of([&] { audit_cart(state, cart(), basket_of({}), 1, new_uuid(), {}); }),
            "Counter state changed. Reopen it before editing.");
  EXPECT_EQ(failure_of([&] { audit_cart(state, cart(), Json::object(), 2, new_uuid(), {}); }),
            "Invalid activity basket.");
  EXPECT_NE(failure_of([&] { audit_cart(state, "cart", basket_of({}), 2, new_uuid(), {}); }), "");
  EXPECT_EQ(record(), before);
  scan({});
  EXPECT_EQ(kinds(session), "BASKET BASKET CLEAR");
  EXPECT_EQ(revision(), 3u);
}

// The page stores an empty cart after each sale; a power cut in between leaves the sold cart stored, which
// reading replaces without storing. The next cart starts a session of its own: the sold cart's is closed.
TEST_F(CartAudit, TheCartAfterASaleThatThePageNeverClearedHasASessionOfItsOwn) {
  const auto sold = scan({{"a", 1}});
  db.run(
      "INSERT INTO sales(id,idempotency_key,payment_method,subtotal,grand_total,receipt_json,completed_at) "
      "VALUES(?1,?1,'CASH',10,10,'{}','2026-12-30T10:00:00Z')",
      cart()["attemptId"].text());
  auto next = Json::object({{"attemptId", new_uuid()}, {"items", basket_of({{"b", 1}})["lines"]}});
  audit_cart(state, next, basket_of({{"b", 1}}), revision(), new_uuid(), {});
  const auto session = cart()["activitySessionId"].text();
  EXPECT_NE(session, sold);
  EXPECT_EQ(kinds(sold), "BASKET");
  EXPECT_EQ(kinds(session), "BASKET");
}

TEST_F(CartAudit, ARetainedCartGetsABaselineThatMatchesIt) {
  auto retained = record();
  retained.mutable_member("currentSale").set("items", basket_of({{"a", 2}})["lines"]);
  save(retained);
  EXPECT_EQ(failure_of([&] {
              scan({{"a", 1}});
            }),
            "Reopen the counter to restore its retained cart activity.");
  EXPECT_EQ(failure_of([&] {
              scan({{"a", 1}}, basket_of({{"a", 1}}));
            }),
            "Retained cart changed before saving. Reopen POS.");
  const auto session = scan({{"a", 1}}, basket_of({{"a", 2}}));
  EXPECT_EQ(kinds(session), "BASKET BASKET");
  EXPECT_EQ(projection(session)["removedUnits"], 1);
}

TEST_F(CartAudit, AColleaguesCartIsHandedOverUnlessItsSaleIsSigned) {
  const auto first = scan({{"a", 1}});
  sign_in(colleague);
  const auto second = scan({{"a", 1}, {"b", 1}});
  EXPECT_EQ(kinds(first), "BASKET TRANSFERRED");
  EXPECT_EQ(kinds(second), "RECOVER BASKET");
  EXPECT_EQ(count("desktop_activity_bridges"), 1);

  journal::insert_sale_intent(db, cart()["attemptId"].text(), "hash");
  sign_in(cashier);
  EXPECT_EQ(failure_of([&] { scan({}); }), "Verify the original signed sale before changing its cashier.");
}

// The cart's sale was refused for good (sold out), which leaves its intent; then the cloud showed that the
// counter was put back. Its own cashier still changes it, in a session of its own; a colleague still may not.
TEST_F(CartAudit, ACartLeftBehindAfterItsSaleWasRefusedIsStillItsCashiers) {
  const auto first = scan({{"a", 1}});
  journal::insert_sale_intent(db, cart()["attemptId"].text(), "hash");
  note_carts_at_start(db);
  leave_carts_behind(db);
  sign_in(colleague);
  EXPECT_EQ(failure_of([&] {
              scan({{"a", 2}});
            }),
            "Verify the original signed sale before changing its cashier.");
  sign_in(cashier);
  const auto next = scan({{"a", 1}, {"b", 1}});
  EXPECT_NE(next, first);
  EXPECT_EQ(kinds(first), "BASKET TRANSFERRED");
  EXPECT_EQ(kinds(next), "RECOVER BASKET");
  EXPECT_EQ(scan({}), next);
}

TEST_F(CartAudit, ACartEmptiedByAColleagueStartsANewSession) {
  const auto first = scan({{"a", 1}});
  scan({});
  sign_in(colleague);
  const auto second = scan({{"b", 1}});
  EXPECT_EQ(kinds(first), "BASKET CLEAR");
  EXPECT_EQ(kinds(second), "BASKET");
}

// Put back from a backup, the counter may hold a cart whose session the copy that went on has used since.
TEST_F(CartAudit, CartsThatCameBackWithABackupGoOnInSessionsOfTheirOwn) {
  const auto emptied = scan({{"a", 1}});
  scan({});
  note_carts_at_start(db);
  leave_carts_behind(db);
  const auto next = scan({{"b", 1}});
  EXPECT_NE(next, emptied);
  EXPECT_EQ(kinds(emptied), "BASKET CLEAR");
  EXPECT_EQ(scan({{"b", 2}}), next);

  note_carts_at_start(db);
  leave_carts_behind(db);
  activity_recover(state);  // a sign-in logs nothing in a session left behind
  const auto taken_up = scan({{"b", 3}});
  EXPECT_NE(taken_up, next);
  EXPECT_EQ(kinds(next), "BASKET BASKET TRANSFERRED");
  EXPECT_EQ(kinds(taken_up), "RECOVER BASKET");
  EXPECT_EQ(count("desktop_activity_bridges"), 1);
  EXPECT_EQ(scan({{"c", 1}}), taken_up);
}

TEST_F(CartAudit, LeavingAndReturningAreLoggedOnlyForOnesOwnCart) {
  activity_departure(state);
  const auto session = scan({{"a", 1}});
  activity_departure(state);
  sign_in(colleague);
  activity_recover(state);
  sign_in(cashier);
  activity_recover(state);
  EXPECT_EQ(kinds(), "BASKET ABANDON RECOVER");
  EXPECT_EQ(projection(session)["removedUnits"], 0);
}

}  // namespace
}  // namespace pos::activity
