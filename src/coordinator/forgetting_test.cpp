#include "coordinator/forgetting.h"

#include <gtest/gtest.h>

#include "coordinator/open_sales.h"
#include "coordinator/recovery.h"
#include "coordinator/store.h"
#include "coordinator/testing.h"

namespace pos::coordinator {
namespace {

const std::vector<StockRow> kMilk{{"milk", "", 100}};

class ForgettingTest : public testing::Test {
 protected:
  ForgettingTest() { shop.add_forgetting_voter(1); }

  Sale sell(std::int64_t quantity = 1) {
    Sale sale = prepare_test_sale(shop.state, test_call("milk", quantity));
    EXPECT_FALSE(shop.apply_payload(command_to_value(sale), sale_proposal_id(sale.request.request_id)).error);
    return sale;
  }

  // Sold, booked by the cloud, and with its claim gone by the refresh that followed.
  Sale sell_and_settle() {
    Sale sale = sell();
    EXPECT_EQ(shop.apply(Ack{sale.request.request_id, "cloud"}).value, true);
    EXPECT_FALSE(shop.apply(Refresh{shop.state.version, kMilk}).error);
    return sale;
  }

  std::vector<std::string> outbox() {
    return shop.state.store.values<std::string>("SELECT request_id FROM coordinator_outbox ORDER BY rowid");
  }

  std::int64_t requests() {
    return shop.state.store.value<std::int64_t>("SELECT COUNT(*) FROM coordinator_requests");
  }

  KeptSalesForTest kept{2};
  TestAuthority shop{kMilk};
};

TEST_F(ForgettingTest, KeepsTheNewestAcknowledgedSalesAndTheOpenOnes) {
  std::vector<std::string> ids;
  for (int count = 0; count < 4; ++count) ids.push_back(sell_and_settle().request.request_id);
  const auto claiming = sell().request.request_id;
  shop.apply(Ack{claiming, "cloud"});
  const auto open = sell().request.request_id;
  const auto conflict = sell().request.request_id;
  shop.apply(Conflict{conflict, "Refused"});
  for (int count = 0; count < 2; ++count) shop.apply(Ack{"unknown", "cloud"});

  // The newest two acknowledged are the one that still claims and the last settled one.
  EXPECT_EQ(outbox(), (std::vector{ids[3], claiming, open, conflict}));
  EXPECT_EQ(requests(), 4);
  EXPECT_EQ(shop.available("milk"), 97);
}

// Refreshes wait while a conflict is open, so sales that still claim must be forgotten too.
TEST_F(ForgettingTest, ASaleThatStillClaimsIsForgottenWithItsUnitsStillSold) {
  const auto refused = sell().request.request_id;
  shop.apply(Conflict{refused, "Refused"});
  std::vector<std::string> ids;
  for (int count = 0; count < 3; ++count) {
    ids.push_back(sell(2).request.request_id);
    shop.apply(Ack{ids.back(), "cloud"});
  }
  EXPECT_EQ(outbox(), (std::vector{refused, ids[1], ids[2]}));
  EXPECT_EQ(shop.available("milk"), 93);
  EXPECT_EQ(shop.state.store.value<std::int64_t>("SELECT quantity FROM coordinator_stock"), 98);

  shop.apply(Ack{refused, "cloud"});
  EXPECT_FALSE(shop.apply(Refresh{shop.state.version, {{"milk", "", 93}}}).error);
  EXPECT_EQ(shop.available("milk"), 93);
}

// As after a sale billed offline that took more than the stock held.
TEST_F(ForgettingTest, ASaleThatClaimsMoreThanTheStockHoldsWaitsForTheRefresh) {
  const std::vector ids{sell(3).request.request_id, sell().request.request_id, sell().request.request_id};
  shop.state.store.run("UPDATE coordinator_stock SET quantity=2");
  for (const auto& id : ids) shop.apply(Ack{id, "cloud"});
  EXPECT_EQ(outbox(), ids);
  EXPECT_EQ(shop.available("milk"), -3);

  EXPECT_FALSE(shop.apply(Refresh{shop.state.version, kMilk}).error);
  shop.apply(Ack{"unknown", "cloud"});
  EXPECT_EQ(outbox().size(), 2);
}

TEST_F(ForgettingTest, ALateRetryIsAnsweredWithinTheWindowAndClaimsAgainAfterIt) {
  const Sale first = sell_and_settle();
  const auto retry = [&] {
    return shop.apply_payload(command_to_value(first), sale_proposal_id(first.request.request_id));
  };
  EXPECT_EQ(retry().value, first.canonical["reply"]);
  EXPECT_EQ(shop.available("milk"), 100);
  EXPECT_FALSE(has_open_sales(shop.state));

  for (int count = 0; count < 2; ++count) sell_and_settle();
  shop.state.results.erase(sale_proposal_id(first.request.request_id));
  EXPECT_EQ(retry().value, first.canonical["reply"]);
  // A new sale to the state: the cloud answers its upload as booked, and the next refresh mends the stock.
  EXPECT_EQ(shop.available("milk"), 99);
  EXPECT_TRUE(has_open_sales(shop.state));
  EXPECT_EQ(shop.apply(Refresh{shop.state.version, kMilk}).error, "New sales invalidate this stock snapshot");
  shop.apply(Ack{first.request.request_id, "cloud"});
  EXPECT_FALSE(shop.apply(Refresh{shop.state.version, kMilk}).error);
  EXPECT_EQ(shop.available("milk"), 100);
}

TEST_F(ForgettingTest, IsOnOnlyWhileEveryVoterHasAnnouncedIt) {
  const std::pair<std::set<std::uint64_t>, bool> cases[] = {
      {std::set<std::uint64_t>{}, false}, {{1}, true}, {{1, 2}, false}, {{2}, false}};
  for (const auto& [voters, on] : cases) EXPECT_EQ(is_forgetting_on(shop.state, voters), on);

  shop.voters.insert(2);
  for (int count = 0; count < 4; ++count) sell_and_settle();
  EXPECT_EQ(outbox().size(), 4);
  shop.add_forgetting_voter(2);
  shop.apply(Ack{"unknown", "cloud"});
  EXPECT_EQ(outbox().size(), 2);
  // No sale can be stored under an announcement's key.
  EXPECT_EQ(failure_of([] { validate_coordinator_id("\tforgets:1"); }), "INVALID_IDENTITY");
}

// A counter of the version before cannot read an announcement, and never forgets. While it votes, nobody
// forgets; once it is only a learner, nobody receives its answers, and its snapshot still shows who
// announced.
TEST_F(ForgettingTest, ACounterOfTheVersionBeforeAgreesOnEveryAnswerThatIsReceived) {
  TestAuthority earlier{kMilk};
  std::optional<TestAuthority> joining;
  const auto log = [&](Proposal proposal) {
    apply_committed_command(shop.state, ++shop.index, proposal, shop.voters);
    if (joining) apply_committed_command(joining->state, ++joining->index, proposal, shop.voters);
    if (proposal.payload["kind"] == "Forgets") proposal.payload.set("kind", "Forgets in a later version");
    apply_committed_command(earlier.state, ++earlier.index, proposal);
  };
  const auto sale_of = [](const Sale& sale) {
    return Proposal{sale_proposal_id(sale.request.request_id), command_to_value(sale)};
  };
  // A day's trade, and each time the retry of a sale whose reply was lost.
  const auto trade = [&](TestAuthority& voter, const Sale& late) {
    const auto received = [&](const Proposal& proposal) {
      log(proposal);
      EXPECT_EQ(shop.state.results.at(proposal.id), voter.state.results.at(proposal.id))
          << proposal.payload.dump();
    };
    for (int count = 0; count < 3; ++count) {
      const Sale sale = prepare_test_sale(shop.state, test_call("milk", 1));
      received(sale_of(sale));
      received({"ack", command_to_value(Ack{sale.request.request_id, "c"})});
      received({"refresh", command_to_value(Refresh{shop.state.version, kMilk})});
      received(sale_of(late));
      EXPECT_EQ(shop.available("milk"), voter.available("milk"));
    }
  };

  earlier.apply_payload(R"({"kind":"Forgets in a later version","node":1})"_json,
                        forgetting_announcement_id(1));
  shop.voters.insert(2);
  std::vector<Sale> early;
  for (int count = 0; count < 2; ++count) {
    early.push_back(prepare_test_sale(shop.state, test_call("milk", 1)));
    log(sale_of(early.back()));
    log({"ack", command_to_value(Ack{early.back().request.request_id, "c"})});
  }
  trade(earlier, early[0]);
  EXPECT_EQ(outbox().size(), 5);

  joining.emplace();
  joining->state = import_recovery_snapshot(kTestScope, export_recovery_snapshot(shop.state));
  joining->index = shop.index;
  log({forgetting_announcement_id(3), command_to_value(Forgets{3})});
  shop.voters = {1, 3};
  trade(*joining, early[1]);
  EXPECT_EQ(describe_state(shop.state), describe_state(joining->state));
  EXPECT_NE(shop.available("milk"), earlier.available("milk"));

  const auto updated = import_recovery_snapshot(kTestScope, export_recovery_snapshot(earlier.state));
  EXPECT_TRUE(is_forgetting_on(updated, {1, 3}));
}

}  // namespace
}  // namespace pos::coordinator
