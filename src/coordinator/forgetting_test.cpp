#include "coordinator/forgetting.h"

#include <gtest/gtest.h>

#include "coordinator/open_sales.h"
#include "coordinator/recovery.h"
#include "coordinator/refusal.h"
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

// A copy of a sale that arrives after the cloud booked it and the state forgot it, such as a request that
// timed out and was carried out all the same, or a repeated import: nobody would acknowledge it again.
TEST_F(ForgettingTest, ALateCopyAfterTheWindowIsAnsweredAsARepeatAndClaimsNothing) {
  const Sale first = sell_and_settle();
  const Deferred offline = offline_test_sale(kMilk, test_call("milk", 2));
  const auto import = [&](const std::string& id) {
    return shop.apply_payload(command_to_value(offline), id);
  };
  EXPECT_EQ(import("deferred:first").value, offline.canonical["reply"]);
  shop.apply(Ack{offline.request.request_id, "cloud"});
  EXPECT_FALSE(shop.apply(Refresh{shop.state.version, kMilk}).error);
  for (int count = 0; count < 2; ++count) sell_and_settle();
  ASSERT_EQ(outbox().size(), 2);

  const auto late = shop.apply_payload(command_to_value(first), sale_proposal_id(first.request.request_id));
  EXPECT_EQ(late.value, first.canonical["reply"]);
  EXPECT_EQ(import("deferred:late").value, offline.canonical["reply"]);
  EXPECT_EQ(outbox().size(), 2);
  EXPECT_EQ(shop.available("milk"), 100);
  EXPECT_FALSE(has_open_sales(shop.state));
  EXPECT_FALSE(shop.apply(Refresh{shop.state.version, kMilk}).error);
}

// As after a counter's data folder was put back from a backup: its cart holds an id that it sold under since.
TEST_F(ForgettingTest, AnotherSaleUnderAForgottenIdIsRefusedAndClaimsNothing) {
  const Sale first = sell_and_settle();
  for (int count = 0; count < 2; ++count) sell_and_settle();
  ASSERT_TRUE(was_forgotten(shop.state, first.request.request_id));
  const auto under_its_id = [&](pricing::SaleCall call) {
    call.request_id = first.request.request_id;
    call.input.request_id = call.request_id;
    return call;
  };

  const struct {
    const char* what;
    Command command;
  } others[] = {
      {"other lines", prepare_test_sale(shop.state, under_its_id(test_call("milk", 3)))},
      {"another counter", prepare_test_sale(shop.state, under_its_id(test_call("milk", 1, 2)), 2)},
      {"other lines billed offline", offline_test_sale(kMilk, under_its_id(test_call("milk", 4)))},
  };
  for (const auto& other : others) {
    const auto answer = shop.apply_payload(command_to_value(other.command), other.what);
    EXPECT_EQ(answer.error, std::string(IdempotencyConflict::kText)) << other.what;
  }
  EXPECT_EQ(shop.available("milk"), 100);
  EXPECT_FALSE(has_open_sales(shop.state));

  const auto late = shop.apply_payload(command_to_value(first), "the sale itself");
  EXPECT_EQ(late.value, first.canonical["reply"]);

  // What was sold under each id goes with the state to a counter that takes its snapshot.
  auto restored = import_recovery_snapshot(kTestScope, export_recovery_snapshot(shop.state));
  EXPECT_THROW(is_copy_of_forgotten_sale(restored, test_principal(2), first.request.request_id,
                                         first.canonical["reply"]["inputHash"].text()),
               IdempotencyConflict);
  EXPECT_EQ(describe_state(restored), describe_state(shop.state));
}

TEST_F(ForgettingTest, RemembersFiveWindowsOfForgottenSalesAndTheAnswersToTheirRetriesAsLong) {
  const Sale first = sell_and_settle();
  const auto id = first.request.request_id;
  const auto retry = [&] { return shop.apply_payload(command_to_value(first), sale_proposal_id(id)); };
  EXPECT_EQ(retry().value, first.canonical["reply"]);
  for (int count = 0; count < 2; ++count) sell_and_settle();
  EXPECT_TRUE(was_forgotten(shop.state, id));
  EXPECT_TRUE(shop.state.results.contains(sale_proposal_id(id)));

  for (std::size_t count = 1; count < remembered_forgotten_sales(); ++count) sell_and_settle();
  EXPECT_TRUE(was_forgotten(shop.state, id));
  sell_and_settle();
  EXPECT_FALSE(was_forgotten(shop.state, id));
  EXPECT_FALSE(shop.state.results.contains(sale_proposal_id(id)));
  const auto remembered = [](CoordinatorState& state) {
    return describe_state(state)["coordinator_forgotten"];
  };
  EXPECT_EQ(remembered(shop.state).items().size(), remembered_forgotten_sales());
  auto restored = import_recovery_snapshot(kTestScope, export_recovery_snapshot(shop.state));
  EXPECT_EQ(remembered(restored), remembered(shop.state));
}

// Of two sales billed offline that together took more than their stock row holds, the first confirmed folds
// its claim and the other waits for the refresh, whatever order the store finds them in.
TEST_F(ForgettingTest, ForgetsInTheOrderOfConfirmation) {
  shop.state.store.execute("PRAGMA reverse_unordered_selects=ON");
  shop.voters.insert(2);
  const auto larger = sell(2).request.request_id, smaller = sell(1).request.request_id;
  std::vector<std::string> newest;
  for (int count = 0; count < 2; ++count) newest.push_back(sell().request.request_id);
  for (const auto& id : {larger, smaller, newest[0], newest[1]}) shop.apply(Ack{id, "cloud"});
  shop.state.store.run("UPDATE coordinator_stock SET quantity=2");
  shop.add_forgetting_voter(2);
  shop.apply(Ack{"unknown", "cloud"});
  EXPECT_EQ(outbox(), (std::vector{smaller, newest[0], newest[1]}));
  EXPECT_EQ(shop.available("milk"), -3);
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
  // A late retry claims nothing again, so even the copy that never forgets sees the same stock.
  EXPECT_EQ(shop.available("milk"), earlier.available("milk"));

  const auto updated = import_recovery_snapshot(kTestScope, export_recovery_snapshot(earlier.state));
  EXPECT_TRUE(is_forgetting_on(updated, {1, 3}));
}

std::vector<std::string> outbox_of(CoordinatorState& state, std::string_view where = "1") {
  return state.store.values<std::string>(
      fmt::format("SELECT request_id FROM coordinator_outbox WHERE {} ORDER BY rowid", where));
}

// A counter of the version before that kept every sale as a learner, and then updated by starting again from
// its own snapshot. Until it takes the leader's copy it is known as such; decide it all the same as the
// voter.
TEST_F(ForgettingTest, ACopyKeptByTheVersionBeforeDecidesAsTheOthersOnceUpdated) {
  for (const bool retried_in_the_window : {false, true}) {
    SCOPED_TRACE(retried_in_the_window ? "retried in the window" : "retried after it");
    TestAuthority voter{kMilk}, learner{kMilk};
    voter.add_forgetting_voter(1);
    learner.apply_payload(R"({"kind":"Forgets in a later version","node":1})"_json,
                          forgetting_announcement_id(1));
    bool updated = false;
    const auto log = [&](const Proposal& proposal) {
      apply_committed_command(voter.state, ++voter.index, proposal, voter.voters);
      apply_committed_command(learner.state, ++learner.index, proposal,
                              updated ? voter.voters : std::set<std::uint64_t>{});
      const auto answer = [&](const TestAuthority& copy) {
        const auto found = copy.state.results.find(proposal.id);
        return found == copy.state.results.end() ? Json("none") : found->second.to_json();
      };
      EXPECT_EQ(answer(voter), answer(learner)) << proposal.payload.dump();
      EXPECT_EQ(outbox_of(voter.state, "acknowledged=0"), outbox_of(learner.state, "acknowledged=0"));
      EXPECT_EQ(voter.available("milk"), learner.available("milk"));
      if (updated) {
        EXPECT_EQ(outbox_of(voter.state), outbox_of(learner.state));
      }
    };
    const auto sale_of = [](const Sale& sale) {
      return Proposal{sale_proposal_id(sale.request.request_id), command_to_value(sale)};
    };

    std::vector<Sale> sold;
    for (int count = 0; count < 4; ++count) {
      sold.push_back(prepare_test_sale(voter.state, test_call("milk", 1)));
      log(sale_of(sold.back()));
      log({"ack", command_to_value(Ack{sold.back().request.request_id, "cloud"})});
      log({"refresh", command_to_value(Refresh{voter.state.version, kMilk})});
      if (retried_in_the_window && count == 1) log(sale_of(sold[0]));
    }
    if (!retried_in_the_window) log(sale_of(sold[0]));

    learner.state = import_recovery_snapshot(kTestScope, export_as_earlier_version(learner.state));
    judge_a_copy_of_the_version_before(learner.state, voter.voters);
    EXPECT_TRUE(learner.state.from_the_version_before);
    updated = true;
    if (retried_in_the_window) log(sale_of(sold[0]));
    log({"ack", command_to_value(Ack{"unknown", "cloud"})});
    log({"refresh", command_to_value(Refresh{voter.state.version, kMilk})});
    EXPECT_FALSE(voter.state.results.at("refresh").error);
    EXPECT_TRUE(import_recovery_snapshot(kTestScope, export_recovery_snapshot(learner.state))
                    .from_the_version_before);
    EXPECT_FALSE(
        import_recovery_snapshot(kTestScope, export_recovery_snapshot(voter.state)).from_the_version_before);
  }
}

}  // namespace
}  // namespace pos::coordinator
