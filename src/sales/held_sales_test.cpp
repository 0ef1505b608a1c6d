/*
 * Drives the held carts through transitions on a test till and compares the record, the table and
 * the activity log afterwards. A cart is scanned, copied with an id and handed to act, which sends
 * the revision of that moment, so the refusals seen here come from the cart or the action and not
 * from an old revision.
 */
#include "sales/held_sales.h"

#include <gtest/gtest.h>

#include "sales/testing.h"

namespace pos::sales {
namespace {

struct HeldSales : testing::Test, TestTill {
  Json held_cart(const char* id) {
    auto held = cart();
    held.set("id", id);
    return held;
  }

  std::string act(const char* action, const char* id, const Json& payload = {}) {
    return failure_of([&] { apply_held_sale_action(state, action, id, payload, revision()); });
  }

  std::string write(const Json& record) {
    return failure_of([&] { write_runtime_state(state, {record}); });
  }
};

TEST_F(HeldSales, ARefusedTransitionChangesNothing) {
  EXPECT_EQ(act("HOLD", "h", held_cart("h")), "Add items before holding a sale.");
  scan({{"a", 1}});
  // Copied before b is scanned, so after the first hold it stands for a page that still shows the
  // old cart.
  const auto outdated = held_cart("h");
  EXPECT_EQ(act("HOLD", "h", outdated), "");
  scan({{"b", 1}});
  const auto before = record();

  EXPECT_EQ(act("HOLD", "h", outdated), "Cart changed before holding. Try again.");
  EXPECT_EQ(act("HOLD", "other", held_cart("h")), "Invalid held sale ID");
  // The cart is current, but the id h is taken by the parked one.
  EXPECT_NE(act("HOLD", "h", held_cart("h")), "");
  EXPECT_EQ(act("RESUME", "h"), "Complete or hold the current sale before resuming another sale.");
  EXPECT_EQ(act("DELETE", "unknown"), "Held sale is no longer available.");
  EXPECT_EQ(act("hold", "h"), "Unsupported held sale action");
  EXPECT_EQ(record(), before);
  EXPECT_EQ(kinds(), "REGISTER_OPEN BASKET HOLD BASKET");
  EXPECT_EQ(count("held_sales WHERE status='HELD'"), 1);
}

TEST_F(HeldSales, AColleagueResumesIntoTheirOwnSessionAndCanSell) {
  const auto first = scan({{"a", 1}});
  act("HOLD", "h", held_cart("h"));
  sign_in(colleague);
  EXPECT_EQ(act("RESUME", "h"), "");
  const auto second = cart()["activitySessionId"].text();
  sell(checkout({{"a", 1}}));
  // The first cashier's session ends with the transfer, and the sale is logged in the colleague's
  // session.
  EXPECT_EQ(kinds(first), "BASKET HOLD TRANSFERRED");
  EXPECT_EQ(kinds(second), "RECOVER BASKET COMPLETE");
}

TEST_F(HeldSales, TheRecordsOwnListMovesIntoTheTableAndStaysThere) {
  // Goes into the table alone. The first transition finds it missing from the record's list and
  // marks it LEGACY.
  hold_sale(state, "", Json::object());
  auto old = record();
  old.set("heldSales", R"([{"id":"x","createdAt":"2026-01-01"},{"id":"y","createdAt":"2026-01-02"}])"_json);
  write(old);
  const auto session = scan({{"a", 1}});
  act("HOLD", "h", held_cart("h"));
  act("DELETE", "x");
  EXPECT_EQ(count("held_sales WHERE status='LEGACY'"), 1);

  // After that transition the table decides, so a page that writes an empty list loses nothing: y
  // and h remain.
  auto forgetful = record();
  forgetful.set("heldSales", Json::array());
  EXPECT_EQ(write(forgetful), "");
  EXPECT_EQ(record()["heldSales"].items().size(), 2u);

  act("CLEAR", "all");
  EXPECT_EQ(list_held_sales(state), Json::array());
  // Only h has an activity session. Clearing y as well leaves no event.
  EXPECT_EQ(kinds(session), "BASKET HOLD ABANDON");
}

TEST_F(HeldSales, ARecordOrCartOfTheWrongKindIsNeverStored) {
  const auto before = record();
  // An array, a number and a record whose current sale is text: none may replace the stored
  // record.
  for (const auto& wrong : {"[]"_json, "7"_json, R"({"currentSale":"text"})"_json})
    EXPECT_NE(write(wrong), "");
  EXPECT_NE(failure_of([&] { hold_sale(state, "", Json::array()); }), "");
  EXPECT_EQ(record(), before);
  EXPECT_EQ(count("held_sales"), 0);
}

}  // namespace
}  // namespace pos::sales
