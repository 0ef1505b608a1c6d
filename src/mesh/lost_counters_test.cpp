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
    record_watch_pass(counter.db, {{"2"}, heard, step.mesh_works, step.at});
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
    sale.request.sale_fingerprint = sale_fingerprint(sale.canonical);
    shop.apply_payload(command_to_value(sale), "sale:" + call.request_id);
    sold_ms = list_licensed_open_sales(shop.state).at(0).sold_at_ms;
  }

  void watched(std::int64_t since, std::optional<std::int64_t> heard_at, std::int64_t silent_ms) {
    counter.db.run("INSERT OR REPLACE INTO mesh_peer_contacts VALUES('2',?1,?1,?2,?3)", since, heard_at,
                   silent_ms);
  }

  std::vector<HoldingCounter> judge() { return judge_holding_counters(shop.state, counter.db, "1"); }

  TestAuthority shop;
  db::TestCounter counter;
  pricing::SaleCall call = test_call("milk", 2, 2);
  std::int64_t sold_ms = 0;
};

TEST(LostCounter, IsOneWatchedInSilenceForADaySinceItsLastSale) {
  struct Case {
    const char* what;
    std::int64_t since;  // 0: never watched
    std::optional<std::int64_t> heard_at;
    std::int64_t silent_ms;
    bool lost;
  };
  ShopWithAnAbsentCounter shop;
  const auto [before_sale, after_sale] = std::pair(shop.sold_ms - kDay, shop.sold_ms + 1000);
  const std::vector<Case> cases{
      {"never watched", 0, std::nullopt, 0, false},
      {"silent a day", before_sale, after_sale, kDay, true},
      {"silent a minute less", before_sale, after_sale, kDay - kMinute, false},
      {"sold after it was last heard", before_sale, shop.sold_ms, 2 * kDay, false},
      {"never heard, watched only since its sale", after_sale, std::nullopt, kDay, true},
      {"never heard, though it sold while watched", before_sale, std::nullopt, kDay, false},
  };
  for (const auto& c : cases) {
    shop.counter.db.run("DELETE FROM mesh_peer_contacts");
    if (c.since != 0) shop.watched(c.since, c.heard_at, c.silent_ms);
    const auto counters = shop.judge();
    ASSERT_EQ(counters.size(), 1) << c.what;
    EXPECT_EQ(counters[0].node_id, "2");
    EXPECT_EQ(counters[0].open_sales, 1);
    EXPECT_EQ(counters[0].lost, c.lost) << c.what;
    EXPECT_EQ(counters[0].sales.size(), c.lost ? 1 : 0) << c.what;
  }
  shop.watched(before_sale, after_sale, kDay);
  const auto sale = shop.judge()[0].sales.at(0);
  EXPECT_EQ(sale.request_id, shop.call.request_id);
  EXPECT_EQ(sale.amount, 20);
  EXPECT_FALSE(sale.receipt_no.empty());
}

TEST(LostCounter, IsNeverThisCounterNorOneWhoseSalesTheLeaderUploads) {
  ShopWithAnAbsentCounter shop;
  shop.watched(shop.sold_ms - kDay, shop.sold_ms + 1000, kDay);
  EXPECT_TRUE(judge_holding_counters(shop.shop.state, shop.counter.db, "2").at(0).is_this_counter);
  EXPECT_FALSE(judge_holding_counters(shop.shop.state, shop.counter.db, "2").at(0).lost);

  const auto unlicensed = test_call("milk", 1, 2);
  shop.shop.apply_payload(command_to_value(prepare_test_sale(shop.shop.state, unlicensed, 2)),
                          "sale:" + unlicensed.request_id);
  EXPECT_EQ(shop.judge().at(0).open_sales, 1);
}

TEST(LostCounter, SettledSalesReleaseTheRefreshAndAreStillAcknowledgedWhenTheCounterReturns) {
  ShopWithAnAbsentCounter shop;
  auto& state = shop.shop.state;
  const std::vector<StockRow> delivered{{"milk", "", 50}};
  EXPECT_EQ(shop.shop.apply_payload(command_to_value(Refresh{state.version, delivered}), "refresh-1").error,
            "New sales invalidate this stock snapshot");

  shop.shop.apply_payload(command_to_value(Conflict{shop.call.request_id, std::string(kSetAside)}), "settle");
  EXPECT_TRUE(shop.judge().empty());
  EXPECT_FALSE(has_open_sales(state));
  EXPECT_FALSE(
      shop.shop.apply_payload(command_to_value(Refresh{state.version, delivered}), "refresh-2").error);
  EXPECT_EQ(shop.shop.available("milk"), 50);  // short by the settled sale until the cloud has it

  const auto unsettled = read_receipt_states(state, {shop.call.request_id});
  EXPECT_EQ(unsettled["receiptConflicts"], Json::object());  // so its counter does not stop uploading it
  EXPECT_EQ(unsettled["acknowledged"], Json::object());
  EXPECT_EQ(unsettled["conflicts"], Json(0));

  EXPECT_EQ(shop.shop.apply_payload(command_to_value(Ack{shop.call.request_id, "cloud-7"}), "ack").value,
            Json(true));
  EXPECT_EQ(read_receipt_states(state, {shop.call.request_id})["acknowledged"],
            Json::object({{shop.call.request_id, "cloud-7"}}));
}

}  // namespace
}  // namespace pos::mesh
