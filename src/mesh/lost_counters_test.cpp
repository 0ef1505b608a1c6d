/*
 * Covers both halves of judging a counter lost: record_watch_pass writes what this counter has
 * watched into mesh_peer_contacts and mesh_sales_seen, and judge_holding_counters weighs those
 * rows against the open sales. The WatchPass tests drive the writer with made-up times and read
 * the tables back. The LostCounter tests put rows in directly through a fixture, so each judgement
 * starts from exact figures. The last test follows one licensed sale through the coordinator's
 * commands, from blocking a refresh, through being set aside, to a late acknowledgement.
 */
#include "mesh/lost_counters.h"

#include <gtest/gtest.h>

#include "base/time.h"
#include "coordinator/testing.h"
#include "db/testing.h"
#include "mesh/contact_watch.h"

namespace pos::mesh {
namespace {

using namespace coordinator;
using namespace std::chrono_literals;

// All times here are in milliseconds, so kDay is 86'400'000, the same span as kLostAfter.
constexpr std::int64_t kMinute = 60'000;
constexpr std::int64_t kDay = 24 * 60 * kMinute;

struct Contact {
  std::optional<std::int64_t> heard_at;
  std::int64_t silent_ms;
};

Contact contact_of(db::Connection& db, const std::string& node) {
  auto row = db.query("SELECT heard_at,silent_ms FROM mesh_peer_contacts WHERE node_id=?1", node);
  EXPECT_TRUE(row.next());
  return {row.optional_integer(0), row.integer(1)};
}

TEST(WatchPass, CountsOnlyTheSilenceThatThisCounterWatchedWithTheMeshWorking) {
  db::TestCounter counter;
  struct Step {
    std::int64_t at;
    bool heard;
    bool mesh_works;
    Contact after;
  };
  // The steps share one database, so each expectation builds on the row that the pass before it
  // left. Silence grows by the gap between two passes, not by the time since the counter was
  // heard: the pass at 5 * kMinute + kDay comes one minute after the one before, so silent_ms goes
  // from one minute to two, though more than a day has passed since the counter was heard.
  const std::vector<Step> steps{
      {0, false, false, {std::nullopt, 0}},                  // first seen: nothing watched yet
      {kMinute, false, true, {std::nullopt, kMinute}},       // a minute of silence
      {2 * kMinute, false, false, {std::nullopt, kMinute}},  // no leader: its silence may be ours
      {3 * kMinute, true, true, {3 * kMinute, 0}},           // heard: the silence starts again
      {4 * kMinute, false, true, {3 * kMinute, kMinute}},
      {4 * kMinute + kDay, false, true, {3 * kMinute, kMinute}},  // this counter was off meanwhile
      {5 * kMinute + kDay, false, true, {3 * kMinute, 2 * kMinute}},
      {4 * kMinute + kDay, false, true, {3 * kMinute, 2 * kMinute}},  // the clock went back
  };
  for (const auto& step : steps) {
    std::set<std::string> heard;
    if (step.heard) heard.insert("2");
    // The fields are the nodes to watch, those heard, whether the mesh works, the ids of the open
    // sales, and the time of the pass.
    record_watch_pass(counter.db, {{"2"}, heard, step.mesh_works, {}, step.at});
    const auto contact = contact_of(counter.db, "2");
    EXPECT_EQ(contact.heard_at, step.after.heard_at) << step.at;
    EXPECT_EQ(contact.silent_ms, step.after.silent_ms) << step.at;
  }
}

// Counter 1 is this one; counter 2 sold on its own licence, so only it can upload its sale.
struct ShopWithAnAbsentCounter {
  ShopWithAnAbsentCounter() {
    shop.apply(Seed{{{"milk", "", 10}}});
    auto sale = prepare_test_sale(shop.state, call, 2);
    sale.canonical.set("licensed", true);
    // The fingerprint is taken from the canonical form, so it must be computed again once licensed
    // is set, and before the sale is turned into a command.
    sale.request.sale_fingerprint = sale_fingerprint(sale.canonical);
    shop.apply_payload(command_to_value(sale), "sale:" + call.request_id);
  }

  void watched(std::int64_t since, std::optional<std::int64_t> heard_at, std::int64_t silent_ms,
               std::optional<std::int64_t> sale_seen_at) {
    // Clears the earlier case's sale, so that an empty sale_seen_at really means that no pass has
    // seen it. The contact row is replaced whole, with since in both columns that follow the node
    // id.
    counter.db.run("DELETE FROM mesh_sales_seen");
    counter.db.run("INSERT OR REPLACE INTO mesh_peer_contacts VALUES('2',?1,?1,?2,?3)", since, heard_at,
                   silent_ms);
    if (sale_seen_at)
      counter.db.run("INSERT INTO mesh_sales_seen VALUES(?1,?2)", call.request_id, *sale_seen_at);
  }

  std::vector<HoldingCounter> judge() { return judge_holding_counters(shop.state, counter.db, "1"); }

  TestAuthority shop;
  db::TestCounter counter;
  // Initialised before the constructor's body, which bills it, and kept so that tests can find the
  // sale by its request_id.
  pricing::SaleCall call = test_call("milk", 2, 2);
};

constexpr std::int64_t kWatchedSince = 1'000 * kDay;
// A day after watching began, so that a case can place a sale before the silence and still within
// the watch.
constexpr std::int64_t kLastHeard = kWatchedSince + kDay;

TEST(WatchPass, NotesWhenEachOpenSaleWasFirstSeenHere) {
  db::TestCounter counter;
  const auto seen = [&] { return counter.db.query("SELECT * FROM mesh_sales_seen ORDER BY 1"); };
  record_watch_pass(counter.db, {{}, {}, true, {"a", "b"}, kMinute});
  // The second pass drops a, which is no longer open, keeps the first time noted for b, and notes
  // c at its own time.
  record_watch_pass(counter.db, {{}, {}, true, {"b", "c"}, 2 * kMinute});
  std::vector<Json> rows;
  for (const auto& row : seen()) rows.push_back(row.to_object());
  EXPECT_EQ(Json(rows),
            Json::parse(R"([{"request_id":"b","seen_at":60000},{"request_id":"c","seen_at":120000}])"));
}

TEST(LostCounter, IsOneWatchedInSilenceForADaySinceItsLastSale) {
  struct Case {
    const char* what;
    bool watched;
    std::optional<std::int64_t> heard_at;
    std::int64_t silent_ms;
    std::optional<std::int64_t> sale_seen_at;
    bool lost;
  };
  // A pass may first see a sale shortly after its counter was last heard, though the sale was made
  // before the counter went. The cases therefore expect some slack: one minute after kLastHeard
  // still counts as before the silence, six minutes does not. For a counter never heard, the start
  // of the watch takes the place of kLastHeard.
  const auto just_before_it_went = kLastHeard + kMinute;
  const std::vector<Case> cases{
      {"never watched", false, std::nullopt, 0, kLastHeard, false},
      {"silent a day", true, kLastHeard, kDay, kLastHeard - kMinute, true},
      {"silent a minute less", true, kLastHeard, kDay - kMinute, kLastHeard - kMinute, false},
      {"sold just before it went", true, kLastHeard, kDay, just_before_it_went, true},
      {"sold while silent here", true, kLastHeard, kDay, kLastHeard + 6 * kMinute, false},
      {"its sale not yet seen by a watch", true, kLastHeard, kDay, std::nullopt, false},
      {"never heard, watched only since its sale", true, std::nullopt, kDay, kWatchedSince, true},
      {"never heard, though it sold while watched", true, std::nullopt, kDay, kLastHeard, false},
  };
  ShopWithAnAbsentCounter shop;
  for (const auto& c : cases) {
    // With no contact row there is no silence to count, so the counter is still listed with its
    // open sale but is not lost.
    shop.counter.db.run("DELETE FROM mesh_peer_contacts");
    if (c.watched) shop.watched(kWatchedSince, c.heard_at, c.silent_ms, c.sale_seen_at);
    const auto counters = shop.judge();
    // Stops the test here if the list is empty, since the lines below index its first element.
    ASSERT_EQ(counters.size(), 1) << c.what;
    EXPECT_EQ(counters[0].node_id, "2");
    EXPECT_EQ(counters[0].open_sales, 1);
    EXPECT_EQ(counters[0].lost, c.lost) << c.what;
    EXPECT_EQ(counters[0].sales.size(), c.lost ? 1 : 0) << c.what;
  }
  // The last case leaves the counter not lost, and so without listed sales. These figures make it
  // lost again, so that there is a sale to look at.
  shop.watched(kWatchedSince, kLastHeard, kDay, kLastHeard);
  const auto sale = shop.judge()[0].sales.at(0);
  EXPECT_EQ(sale.request_id, shop.call.request_id);
  EXPECT_EQ(sale.amount, 20);
  EXPECT_FALSE(sale.receipt_no.empty());
}

TEST(LostCounter, IsNeverThisCounterNorOneWhoseSalesTheLeaderUploads) {
  ShopWithAnAbsentCounter shop;
  shop.watched(kWatchedSince, kLastHeard, kDay, kLastHeard);
  // Counter 1 would judge counter 2 lost on these same rows; only the id of the judging counter
  // differs.
  EXPECT_TRUE(judge_holding_counters(shop.shop.state, shop.counter.db, "2").at(0).is_this_counter);
  EXPECT_FALSE(judge_holding_counters(shop.shop.state, shop.counter.db, "2").at(0).lost);

  const auto unlicensed = test_call("milk", 1, 2);
  shop.shop.apply_payload(command_to_value(prepare_test_sale(shop.shop.state, unlicensed, 2)),
                          "sale:" + unlicensed.request_id);
  // Two sales of counter 2 are now open in the state, but only the licensed one is counted.
  EXPECT_EQ(shop.judge().at(0).open_sales, 1);
}

TEST(LostCounter, SettledSalesReleaseTheRefreshAndAreStillAcknowledgedWhenTheCounterReturns) {
  ShopWithAnAbsentCounter shop;
  auto& state = shop.shop.state;
  const std::vector<StockRow> delivered{{"milk", "", 50}};
  // The snapshot carries the current version, so it is the open sale that gets it refused, not its
  // age.
  EXPECT_EQ(shop.shop.apply_payload(command_to_value(Refresh{state.version, delivered}), "refresh-1").error,
            "New sales invalidate this stock snapshot");

  // Setting aside is an ordinary Conflict command, told apart by its kSetAside reason.
  shop.shop.apply_payload(command_to_value(Conflict{shop.call.request_id, std::string(kSetAside)}), "settle");
  EXPECT_TRUE(shop.judge().empty());
  EXPECT_FALSE(has_open_sales(state));
  EXPECT_FALSE(
      shop.shop.apply_payload(command_to_value(Refresh{state.version, delivered}), "refresh-2").error);
  EXPECT_EQ(shop.shop.available("milk"), 50);  // short by the settled sale until the cloud has it

  const auto unsettled = read_receipt_states(state, {shop.call.request_id});
  EXPECT_EQ(unsettled["receiptConflicts"], Json::object());  // so its counter does not stop uploading it
  EXPECT_EQ(unsettled["acknowledged"], Json::object());
  // A Conflict was applied, yet none is reported: a sale set aside shows neither as refused nor as
  // acknowledged.
  EXPECT_EQ(unsettled["conflicts"], Json(0));

  // The acknowledgement is accepted after the sale has left the open sales, and its cloud id is
  // then what the counter reads back.
  EXPECT_EQ(shop.shop.apply_payload(command_to_value(Ack{shop.call.request_id, "cloud-7"}), "ack").value,
            Json(true));
  EXPECT_EQ(read_receipt_states(state, {shop.call.request_id})["acknowledged"],
            Json::object({{shop.call.request_id, "cloud-7"}}));
}

}  // namespace
}  // namespace pos::mesh
