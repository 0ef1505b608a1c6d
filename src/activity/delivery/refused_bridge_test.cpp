/*
 * Takes a cart over from one cashier to another, refuses the hand-over and checks what is left in
 * the queue. It covers both sessions: the original keeps the refusal, and the new one goes out in
 * order.
 */
#include "activity/delivery/refused_bridge.h"

#include <gtest/gtest.h>

#include "activity/delivery/queue.h"
#include "activity/testing.h"

namespace pos::activity {
namespace {

struct RefusedBridge : testing::Test, TestShop {
  // Gives acknowledged, delivery kind, sequence and reply as one JSON array, so one comparison
  // covers the whole delivery.
  std::string delivery(const std::string& kind) {
    return db.value<std::string>(
        "SELECT json_array(d.acknowledged,d.delivery_kind,d.sequence,d.server_reply) FROM desktop_activity_delivery d "
        "JOIN desktop_activity_events e USING(event_id) WHERE json_extract(e.payload,'$.kind')=?1",
        kind);
  }
};

TEST_F(RefusedBridge, TheNewSessionGoesOutAsARecoveryAheadOfItsLaterEvents) {
  const auto original = scan({{"a", 1}});
  sign_in(colleague);
  // Scanning as the colleague takes the cart up in a new session, which creates the bridge.
  const auto taken_up = scan({{"a", 1}, {"b", 1}});
  const auto request = db.value<std::string>("SELECT request_id FROM desktop_activity_bridges");
  ASSERT_TRUE(waits_for_bridge(db, taken_up));

  recover_refused_bridge(db, request, R"({"message":"The cart was already sold"})"_json);
  EXPECT_EQ(count("desktop_activity_bridges WHERE acknowledged=1"), 1);
  EXPECT_FALSE(waits_for_bridge(db, taken_up));
  // The hand-over follows the original session's basket, hence sequence 2.
  EXPECT_EQ(delivery("TRANSFERRED"),
            R"([1,"BRIDGE:)" + request + R"(",2,"{\"message\":\"The cart was already sold\"}"])");
  // Still unacknowledged and without a reply: the refusal must not settle the new session's first
  // event.
  EXPECT_EQ(delivery("RECOVER"), R"([0,"NORMAL",1,null])");
  std::vector<std::pair<std::string, std::int64_t>> queued;
  for (const auto& pending : pending_events(db, kNormalDelivery))
    queued.emplace_back(pending.event_id, pending.sequence);
  ASSERT_EQ(queued.size(), 3u);  // the original session's basket, then the new one's two events in order
  EXPECT_EQ(queued[1], std::pair(request, std::int64_t{1}));
  EXPECT_EQ(queued[2].second, 2);
  EXPECT_EQ(kinds(original), "BASKET TRANSFERRED");
  EXPECT_EQ(kinds(taken_up), "RECOVER BASKET");
}

}  // namespace
}  // namespace pos::activity
