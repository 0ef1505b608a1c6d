/*
 * Checks that a command keeps one meaning from its JSON form to its effect on the shop's stock,
 * however often it is repeated and whichever replica applies it. The state tests build a
 * `TestAuthority`, push commands through it in log order and look at the error, the reply and the
 * stock left over. Order matters in them: a sale or stock command moves `version` even when it is
 * refused for a business reason, and Refresh and Recount must name the version of that moment. The
 * last test feeds one stream from `RandomLog` to two replicas and expects equal states.
 */
#include <gtest/gtest.h>

#include <random>

#include "coordinator/open_sales.h"
#include "coordinator/recovery.h"
#include "coordinator/testing.h"

namespace pos::coordinator {
namespace {

const std::vector<StockRow> kMilk{{"milk", "", 5}};

TEST(Command, IsWrittenKindFirstAndReadFromEitherForm) {
  EXPECT_EQ(write_command_json(Ack{"R1", "S1"}), R"({"kind":"Ack","id":"R1","server_id":"S1"})");
  // Reading and writing back brings both accepted forms, the array and the object, to one text
  // that can be compared.
  const auto read = [](const char* text) {
    return write_command_json(deserialize_command_from_value(Json::parse(text)));
  };
  EXPECT_EQ(read(R"(["Read",["R1"]])"), R"({"kind":"Read","receipts":["R1"]})");
  // A key that no field claims is skipped, `kind` need not come first, and a list that is absent
  // reads as empty.
  EXPECT_EQ(read(R"({"note":1,"kind":"Read"})"), R"({"kind":"Read","receipts":[]})");
  EXPECT_EQ(failure_of([&] { read(R"(["Sale"])"); }),
            "invalid length 0, expected struct variant Command::Sale with 4 elements");
  EXPECT_EQ(failure_of([&] { read(R"({"id":"R1"})"); }), "missing field `kind`");
  // Kinds are matched with their case, so `ack` is not `Ack`.
  EXPECT_TRUE(failure_of([&] { read(R"({"kind":"ack"})"); }).starts_with("unknown variant `ack`"));
}

// The data of a log entry: its compact text, nothing more. What the payload holds is the state's business.
TEST(Proposal, IsTheIdThenThePayloadWithItsKeysSorted) {
  const Sale sale{test_principal(), {"R1", "f", {}}, Json::object({{"reply", 1}}), kTestDay};
  const std::string text = to_json_text(Proposal{sale_proposal_id("R1"), command_to_value(sale)});
  // Here `kind` stands in its alphabetical place, after `day`, whereas `write_command_json` puts
  // it first.
  EXPECT_TRUE(text.starts_with(R"({"id":"sale:R1","payload":{"canonical":{"reply":1},"day":"2030-01-15",)"
                               R"("kind":"Sale","principal":{"device_id":"device-1",)"))
      << text;

  // The keys may come in either order and a line break may follow. A payload of null is a payload,
  // unlike the absent one below, which fails.
  for (const auto* payload : {"null", "7", R"({"note":1})"}) {
    const auto read = from_json_text<Proposal>(fmt::format("{{\"payload\":{},\"id\":\"x\"}}\n", payload));
    EXPECT_EQ(read.payload, Json::parse(payload));
  }
  // Column 24 is the second closing brace: the object ends at column 22 and a space follows.
  EXPECT_EQ(failure_of([] { from_json_text<Proposal>(R"({"id":"x","payload":1} })"); }),
            "trailing characters at line 1 column 24");
  EXPECT_EQ(failure_of([] { from_json_text<Proposal>(R"({"id":"x"})"); }),
            "missing field `payload` at line 1 column 10");
}

// Covers payloads that cannot be read as a command as well as sales with a single damaged part.
// Both must end in a stored error instead of an exception, since a replica that threw would stop
// at an entry that the others pass.
TEST(StateMachine, ACommandThatMakesNoSenseGetsAnErrorAndChangesNothing) {
  TestAuthority shop(kMilk);
  Sale bad_day = prepare_test_sale(shop.state, test_call("milk", 1));
  bad_day.day = "2030-13-01";
  Deferred unreadable = offline_test_sale(kMilk, test_call("milk", 1));
  unreadable.canonical.erase("reply");
  // Each applied payload leaves its error in `results`. They are emptied before the first
  // description and again after every payload, so that the comparison sees the rest of the state
  // only.
  shop.state.results.clear();
  const Json before = describe_state(shop.state);

  for (const Json& payload :
       {Json(7), R"({"kind":"Sale"})"_json, command_to_value(bad_day), command_to_value(unreadable)}) {
    EXPECT_TRUE(shop.apply_payload(payload).error) << payload.dump();
    shop.state.results.clear();
    EXPECT_EQ(describe_state(shop.state), before);
  }
}

// A new roster must contain every present member unchanged, in any order, and may add others. Node
// ids must be numbers other than 0, and no id, device or register may occur twice.
TEST(StateMachine, TheRosterOnlyGrows) {
  TestAuthority shop;
  const Member one = test_member(1), two = test_member(2);
  EXPECT_EQ(shop.apply(Roster{{one, two, {"0", "d", "r"}}}).error, "INVALID_COUNTER_ROSTER");
  EXPECT_EQ(shop.apply(Roster{{one, two, {"3", "d", one.register_id}}}).error, "INVALID_COUNTER_ROSTER");
  // This roster is valid in itself but leaves out a member that the state already has.
  EXPECT_EQ(shop.apply(Roster{{one}}).error, "INVALID_COUNTER_ROSTER_REBIND");
  EXPECT_EQ(shop.apply(Roster{{two, one, test_member(3)}}).error, std::nullopt);
  // Neither accepted nor refused rosters count as stock commands, so the version has not moved.
  EXPECT_EQ(shop.state.version, 0);
}

TEST(StateMachine, ASeedIsAllOrNothingAndKeepsEarlierOfflineClaims) {
  TestAuthority shop;
  EXPECT_FALSE(shop.apply(offline_test_sale(kMilk, test_call("milk", 2))).error);
  EXPECT_EQ(shop.apply(Seed{}).error, "EMPTY_AUTHORITY_SNAPSHOT");
  // The milk row is valid and is written before the pills row fails, because batch-required stock
  // needs a batch id and an expiry date. The -2 below shows that the milk was rolled back too.
  EXPECT_EQ(shop.apply(Seed{{kMilk[0], {"pills", "", 1, "2030-01-01", true}}}).error,
            "INVALID_AUTHORITY_STOCK");
  EXPECT_EQ(shop.apply(Seed{{kMilk[0], {"pills", "b", 1, "2030-2-30", true}}}).error, "INVALID_EXPIRY_DATE");
  EXPECT_TRUE(shop.apply(Seed{{kMilk[0], kMilk[0]}}).error);
  // No stock was loaded and the offline sale still claims 2, so 0 - 2 = -2.
  EXPECT_EQ(shop.available("milk"), -2);

  EXPECT_FALSE(shop.apply(Seed{kMilk}).error);
  // A second seed succeeds but does nothing, as the store is already initialized. The stock stays
  // at 5 - 2 = 3 and does not become 99 - 2.
  EXPECT_FALSE(shop.apply(Seed{{{"milk", "", 99}}}).error);
  EXPECT_EQ(shop.available("milk"), 3);
}

// The log takes a sale billed offline before it holds any stock, as when the cloud could not be reached: the
// counter weighed it against the cloud's figures, and the seed brings those.
TEST(StateMachine, AnOfflineSaleBeforeTheSeedIsNoStockConflict) {
  TestAuthority shop;
  const Deferred offline = offline_test_sale(kMilk, test_call("milk", 2));
  EXPECT_FALSE(shop.apply(offline).error);
  const auto& id = offline.request.request_id;
  EXPECT_TRUE(shop.apply(Read{{id}}).value["receiptConflicts"].members().empty());
  EXPECT_FALSE(shop.apply(Seed{kMilk}).error);
  EXPECT_EQ(shop.available("milk"), 3);
  EXPECT_TRUE(shop.apply(Read{{id}}).value["receiptConflicts"].members().empty());
}

TEST(StateMachine, ARefreshWaitsUntilTheCloudHasEverySale) {
  TestAuthority shop(kMilk);
  const auto call = test_call("milk", 2);
  shop.apply(prepare_test_sale(shop.state, call));
  const std::vector<StockRow> rows{{"milk", "", 3}};
  EXPECT_EQ(shop.apply(Refresh{shop.state.version, rows}).error, "New sales invalidate this stock snapshot");
  // Taken after the refused refresh, which moved the version itself. The acknowledgement then
  // moves it again and makes this value stale.
  const auto stale_version = shop.state.version;
  EXPECT_EQ(shop.apply(Ack{call.request_id, "cloud-1"}).value, true);
  EXPECT_EQ(shop.apply(Refresh{stale_version, rows}).error, "New sales invalidate this stock snapshot");
  // The version is current and no sale is open, so this gets as far as the rows and fails on the
  // negative quantity. The claims deleted just before come back with the rollback.
  EXPECT_EQ(shop.apply(Refresh{shop.state.version, {{"milk", "", -1}}}).error, "Invalid stock snapshot");

  // The visible figure already agrees, 5 - 2 = 3, but it rests on a claim. The refresh would turn
  // it into a plain 3 without claims, so it still has to enter the log.
  EXPECT_FALSE(refresh_changes_nothing(shop.state, {shop.state.version, rows}));
  EXPECT_FALSE(shop.apply(Refresh{shop.state.version, rows}).error);
  EXPECT_EQ(shop.available("milk"), 3);
  EXPECT_TRUE(refresh_changes_nothing(shop.state, {shop.state.version, rows}));
  // An empty list would set the milk to 0, and in the next line a row that the store lacks counts
  // as a change even with quantity 0.
  EXPECT_FALSE(refresh_changes_nothing(shop.state, {shop.state.version, {}}));
  EXPECT_FALSE(refresh_changes_nothing(shop.state, {shop.state.version, {rows[0], {"new", "", 0}}}));
}

// The cloud's figures come in while sales wait for it: an acknowledged sale's units are in the figures, an
// open one's, a refused one's included, are held back beside them, and a set-aside one's are the cloud's
// affair.
TEST(StateMachine, ARecountHoldsBackWhatTheCloudMayNotKnowOf) {
  TestAuthority shop({{"milk", "", 20}});
  const auto booked = test_call("milk", 1), waiting = test_call("milk", 2), refused = test_call("milk", 3),
             set_aside = test_call("milk", 4);
  for (const auto& call : {booked, waiting, refused, set_aside})
    shop.apply(prepare_test_sale(shop.state, call));
  shop.apply(Ack{booked.request_id, "cloud-1"});
  shop.apply(Conflict{refused.request_id, "API error 409: Insufficient stock for Milk"});
  shop.apply(Conflict{set_aside.request_id, std::string(kSetAside)});
  // The cloud has booked only the first sale, so its milk is 20 - 1 = 19. Bread is new to the
  // shop.
  const std::vector<StockRow> cloud{{"milk", "", 19}, {"bread", "", 4}};
  EXPECT_EQ(shop.apply(Recount{shop.state.version - 1, cloud}).error,
            "New sales invalidate this stock snapshot");
  // The claims of closed sales are released before the rows are checked, so the 10 below, 20 - 1 -
  // 2 - 3 - 4, also proves that the release was undone.
  EXPECT_EQ(shop.apply(Recount{shop.state.version, {{"milk", "", -1}}}).error, "Invalid stock snapshot");
  EXPECT_EQ(shop.available("milk"), 10);
  EXPECT_EQ(shop.state.recounted_at, 0);

  EXPECT_FALSE(shop.apply(Recount{shop.state.version, cloud}).error);
  // The claims of 1 and 4 are gone and those of 2 and 3 remain, which leaves 14.
  EXPECT_EQ(shop.available("milk"), 19 - 2 - 3);
  EXPECT_EQ(shop.available("bread"), 4);
  EXPECT_EQ(shop.state.recounted_at, shop.state.version);
  // With nothing open it is the refresh that the cloud's stock always brings.
  shop.apply(Ack{waiting.request_id, "cloud-2"});
  shop.apply(Conflict{refused.request_id, std::string(kSetAside)});
  EXPECT_FALSE(shop.apply(Recount{shop.state.version, cloud}).error);
  EXPECT_EQ(shop.available("milk"), 19);
  // True only if no claim is left, no sale is open and both products can be sold.
  EXPECT_TRUE(refresh_changes_nothing(shop.state, {shop.state.version, cloud}));
}

TEST(DeferredSale, IsKeptAndFlaggedWhenTheStockIsGone) {
  TestAuthority shop(kMilk);
  shop.apply(prepare_test_sale(shop.state, test_call("milk", 4)));
  const Deferred offline = offline_test_sale(kMilk, test_call("milk", 2, 2), 2);
  // The second round must return the same reply and claim nothing more; otherwise the stock below
  // would be 5 - 4 - 2 - 2 = -3.
  for (int repeat = 0; repeat < 2; ++repeat) EXPECT_EQ(shop.apply(offline).value, offline.canonical["reply"]);

  const auto& id = offline.request.request_id;
  const Json states = shop.apply(Read{{id}}).value;
  EXPECT_TRUE(states["receiptConflicts"][id].text().starts_with("Offline stock conflict"));
  // The answer for receipts shows no less than 0, while `available` gives the true balance, 5 - 4
  // - 2 = -1.
  EXPECT_EQ(states["stock"][0]["quantity"], 0);
  EXPECT_EQ(shop.available("milk"), -1);
}

TEST(DeferredSale, IsJudgedByItsOwnDayAndNotByTheClock) {
  const std::vector<StockRow> stock{{"pills", "b", 5, "2001-01-02", true}};
  TestAuthority shop(stock);
  auto call = test_call("pills", 1);
  call.input.items[0].batch_allocations = {{{"b", 1}}};
  Deferred offline = offline_test_sale(stock, call);
  // The same sale is applied twice with only `day` changed. The refusal must leave nothing behind
  // that would decide the second attempt.
  EXPECT_EQ(shop.apply(offline).error, "BATCH_EXPIRED");
  offline.day = "2001-01-01";
  EXPECT_EQ(shop.apply(offline).error, std::nullopt);
}

// Each case changes one field of a valid offline sale. In the last one the sale asks for 2 while
// the stock it carries says 1, so it is refused although the shop itself has 5.
TEST(DeferredSale, MustBeGenuine) {
  const std::tuple<const char*, Json, const char*> forgeries[] = {
      {"originNodeId", "2", "INVALID_DEFERRED_COUNTER"},
      {"originUserId", "", "INVALID_DEFERRED_RECEIPT"},
      {"stock", Json::array(), "INVALID_DEFERRED_RECEIPT"},
      {"continuityStock", Json(), "EMPTY_AUTHORITY_SNAPSHOT"},
      {"continuityStock", to_json(std::vector<StockRow>{{"milk", "", 1}}),
       "INSUFFICIENT_COORDINATOR_STOCK: The milk"},
  };
  TestAuthority shop(kMilk);
  for (const auto& [key, value, text] : forgeries) {
    Deferred sale = offline_test_sale(kMilk, test_call("milk", 2));
    sale.canonical.set(key, value);
    // The fingerprint is computed anew over the changed content, so that the altered field causes
    // the refusal and not a fingerprint that no longer fits.
    sale.request.sale_fingerprint = sale_fingerprint(sale.canonical);
    EXPECT_EQ(shop.apply(sale).error, text);
  }
  EXPECT_EQ(shop.available("milk"), 5);
}

// Commands of every kind, prepared against stale stock, repeated and damaged.
class RandomLog {
 public:
  explicit RandomLog(unsigned seed) : random_(seed) {}

  Proposal next(const CoordinatorState& state) {
    // Of 12 equal chances, 4 make a new sale, 2 repeat an earlier one exactly, 3 acknowledge, 1
    // reports a conflict, 1 brings stock figures and 1 is damaged. An empty history forces a new
    // sale, since the other branches need an earlier one.
    const auto kind = below(12);
    if (kind < 4 || sales_.empty()) return new_sale();
    const Proposal& earlier = sales_[below(sales_.size())];
    const std::string id = earlier.payload["request"]["requestId"].text();
    if (kind < 6) return earlier;
    // All such commands can share the id "other", because only proposals with the sale prefix are
    // skipped when a result exists.
    if (kind < 9) return {"other", command_to_value(Ack{id, "cloud-" + id})};
    if (kind < 10) return {"other", command_to_value(Conflict{id, "Refused"})};
    if (kind < 11) {
      // Half of these name the version before the current one and must be refused.
      const auto expected = state.version - below(2);
      return {"other", below(2) == 0 ? command_to_value(Refresh{expected, stock})
                                     : command_to_value(Recount{expected, stock})};
    }
    Json damaged = earlier.payload;
    damaged.set(std::array{"kind", "day", "canonical", "request", "principal"}[below(5)], "nonsense");
    // A fresh sale id keeps the damaged payload from being skipped as a repeat of the sale it was
    // copied from.
    return {sale_proposal_id(new_uuid()), damaged};
  }

  const std::vector<StockRow> stock{
      {"milk", "", 20}, {"pills", "a", 6, "2030-02-01", true}, {"pills", "b", 9, "2031-01-01", true}};

 private:
  // `limit` must not be 0, which is why `next` looks for an empty history before it picks from it.
  std::size_t below(std::size_t limit) { return random_() % limit; }

  Proposal new_sale() {
    const std::uint64_t node = 1 + below(3);  // the third is not in the roster
    const bool offline = below(4) == 0;
    const auto call = test_call(offline ? "milk" : below(2) == 0 ? "milk" : "pills", 1 + below(4), node);
    // Every sale starts as an offline one weighed against the full `stock`, whatever the state has
    // left. An online sale is then cut down to its `Sale` part, and the state may refuse it for
    // lack of stock.
    const Deferred sale = offline_test_sale(stock, call, node);
    sales_.push_back(offline ? Proposal{"deferred:" + call.request_id, command_to_value(sale)}
                             : Proposal{sale_proposal_id(call.request_id), command_to_value(Sale(sale))});
    return sales_.back();
  }

  std::mt19937 random_;
  std::vector<Proposal> sales_;
};

// A variable that is set but does not start with a number makes `std::stoul` throw, which fails
// the test instead of running the default.
unsigned setting_or(const char* name, unsigned otherwise) {
  const char* setting = std::getenv(name);
  return setting != nullptr ? static_cast<unsigned>(std::stoul(setting)) : otherwise;
}

// BRIMVALE_RANDOM_LOG_SEEDS runs more logs, from BRIMVALE_RANDOM_LOG_FIRST_SEED on.
TEST(StateMachine, RandomLogsGiveEqualReplicasAlsoThroughSnapshots) {
  const KeptSalesForTest kept(3);
  const auto first = setting_or("BRIMVALE_RANDOM_LOG_FIRST_SEED", 0);
  const auto count = setting_or("BRIMVALE_RANDOM_LOG_SEEDS", 20);
  // Stops after the first seed that fails, so that the trace names the one to run again.
  for (auto seed = first; seed < first + count && !HasFailure(); ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    RandomLog log(seed);
    TestAuthority steady(log.stock), restored(log.stock);
    // Odd seeds run with forgetting announced by voter 1 and even ones without it, so any two
    // neighbouring seeds cover both.
    if (seed % 2 == 1) {
      steady.add_forgetting_voter(1);
      restored.add_forgetting_voter(1);
    }
    std::map<std::string, Json> first_receipts;
    for (std::uint64_t index = 10; index < 110; ++index) {
      const Proposal proposal = log.next(steady.state);
      apply_committed_command(steady.state, index, proposal, steady.voters);
      apply_committed_command(restored.state, index, proposal, restored.voters);
      const Json receipt = steady.state.results.at(proposal.id).value["result"];
      if (!receipt.is_null()) {
        // `emplace` keeps the first receipt seen for an id and hands it back later, so a repeat
        // must show that same receipt, even after its sale was acknowledged and its stored result
        // dropped.
        EXPECT_EQ(first_receipts.emplace(proposal.id, receipt).first->second, receipt);
      }
      retain_sale_results(steady.state);  // at other moments than on the second replica
      // Happens at 14, 21 and so on up to 105, so the second replica goes through a snapshot 14
      // times while the first never does.
      if (index % 7 == 0)
        restored.state = import_recovery_snapshot(kTestScope, export_recovery_snapshot(restored.state));
      // Only offline sales, which are all of milk, may take more than there is.
      ASSERT_GE(std::min(steady.available("pills", "a"), steady.available("pills", "b")), 0);
    }
    // The second replica still holds results of other commands, which the first has dropped along
    // the way. They have to go before the two can be compared.
    retain_sale_results(restored.state);
    EXPECT_EQ(describe_state(steady.state), describe_state(restored.state));
    // Guards against a log in which no sale succeeded, where the receipt check would have compared
    // nothing.
    EXPECT_FALSE(first_receipts.empty());
  }
}

}  // namespace
}  // namespace pos::coordinator
