// Real replicas and their files under a seeded schedule of faults. The library draws its own election
// time-outs, so a seed fixes the faults but not every step.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "base/bytes.h"
#include "coordinator/testing.h"
#include "mesh/leaderless_notice.h"
#include "mesh/replica/replica_file.h"
#include "mesh/roster_keeper.h"

namespace pos::mesh {
namespace {

using namespace coordinator;
using namespace std::chrono_literals;

const std::vector<StockRow> kStock{{"milk", "", 40}};

class SimulatedShop {
 public:
  SimulatedShop(unsigned seed, std::uint64_t size) : random_(seed) {
    for (std::uint64_t node = 1; node <= size; ++node) enrol(node);
  }

  void enrol(std::uint64_t node) {
    roster_.push_back(test_member(node));
    start(node);
    for (auto& [id, counter] : running_) counter->keeper.set_target(roster_, now_);
  }

  void start(std::uint64_t node, bool log_lost = false) {
    running_.erase(node);
    running_[node] =
        std::make_unique<Counter>(folder_.path() / std::to_string(node), node, roster_, now_, log_lost);
  }
  // Starts a counter of the version before, which votes and stands without waiting for the word on its copy.
  void start_the_version_before(std::uint64_t node) {
    start(node);
    replica(node).wait_for_no_word();
  }

  // Starts a counter whose log was set aside as damaged on a fresh one.
  void start_on_a_fresh_log(std::uint64_t node) {
    for (const std::string_view suffix : {"", "-wal", "-shm"})
      std::filesystem::remove(file_of(node).string() + std::string(suffix));
    start(node, true);
  }

  void crash(std::uint64_t node) {
    if (running_.contains(node)) last_told_[node] = replica(node).sighting_of(node);
    running_.erase(node);
  }

  // Copies the file of a counter that is not running, or puts the copy back. With `whole`, the count of
  // starts and the reach outside the data folder go too, as a disk image or a backup of the home folder holds
  // them.
  void back_up(std::uint64_t node, bool whole = false) {
    copy(file_of(node), file_of(node).string() + ".copy");
    back_up_settings(node, whole);
  }
  void put_back(std::uint64_t node) {
    copy(file_of(node).string() + ".copy", file_of(node));
    if (!whole_copies_.contains(node)) return;
    for (const auto& file : settings_of(node)) {
      std::filesystem::remove(file);
      if (std::filesystem::exists(file.string() + ".copy")) copy(file.string() + ".copy", file);
    }
  }
  // A copy of a running counter's file, as a backup tool takes it.
  void copy_while_running(std::uint64_t node, bool whole = false) {
    const auto copy = file_of(node).string() + ".copy";
    std::filesystem::remove(copy);
    db::Connection(file_of(node)).run("VACUUM INTO ?1", copy);
    back_up_settings(node, whole);
  }
  // The file of a running counter as the disk holds it, without what its write-ahead log holds; put back in
  // place of the file after a crash, as a power cut that loses the write-ahead log leaves it.
  void keep_the_file_without_its_wal(std::uint64_t node) {
    copy(file_of(node), file_of(node).string() + ".main");
  }
  void put_back_without_its_wal(std::uint64_t node) {
    for (const std::string_view suffix : {"-wal", "-shm"})
      std::filesystem::remove(file_of(node).string() + std::string(suffix));
    copy(file_of(node).string() + ".main", file_of(node));
  }

  // As when the settings folder was lost, or kept by the version before.
  void forget_reach(std::uint64_t node) { std::filesystem::remove(file_of(node).string() + ".reach"); }

  void cut_off(std::uint64_t node) { cut_off_.insert(node); }
  void reconnect() { cut_off_.clear(); }
  // As between counters of the version before, whose messages carry nothing of what they saw of the others.
  bool tells_nothing_of_others = false;
  // Messages that never arrive, like a post that fails on a busy machine.
  std::function<bool(const raftpb::Message&)> loses = [](const raftpb::Message&) { return false; };

  // Lets `change` rewrite the snapshot in the file of a counter that is not running.
  template <class Change>
  void rewrite_snapshot(std::uint64_t node, Change change) {
    ReplicaFile file(folder_.path() / std::to_string(node), {"authority", node, 1});
    auto snapshot = file.read_snapshot();
    snapshot.set_data(change(snapshot.data()));
    file.compact(snapshot);
  }

  // A tenth of a second.
  void step(bool faulty = false) {
    now_ += 100ms;
    if (faulty) strike();
    for (auto& [node, counter] : running_) {
      counter->replica.tick();
      settle(*counter);
    }
    const bool loses_messages = faulty || lossy;
    if (loses_messages) std::ranges::shuffle(network_, random_);
    for (const auto& message : std::exchange(network_, {})) carry(message, loses_messages);
    if (++steps_ % kStepsBetweenContacts == 0) ask_at_contact();
    if (steps_ % 10 == 0) offer_given_up_sales_again();
  }

  // Messages are lost, late, repeated and out of order in every step, while no counter stops.
  bool lossy = false;

  template <class Condition>
  bool run_until(Condition condition) {
    for (int steps = 0; steps < 3000 && !condition(); ++steps) step();
    return condition();
  }

  void heal() {
    cut_off_.clear();
    for (std::uint64_t node = 1; node <= roster_.size(); ++node) {
      if (!running_.contains(node)) start(node);
    }
  }

  Replica* leader() {
    for (auto& [node, counter] : running_) {
      if (counter->replica.is_leader()) return &counter->replica;
    }
    return nullptr;
  }

  Replica& replica(std::uint64_t node) { return running_.at(node)->replica; }

  // Has the log hear that `node` forgets acknowledged sales.
  bool announce(std::uint64_t node) {
    const auto id = forgetting_announcement_id(node);
    return run_until([&] {
      if (leader() != nullptr && !has_announced_forgetting(leader()->state(), node))
        leader()->propose_command({id, command_to_value(Forgets{node})});
      return leader() != nullptr && has_announced_forgetting(leader()->state(), node);
    });
  }

  // Has the cloud acknowledge every sale and then refresh the stock, after which the replicas forget all but
  // the newest acknowledged sales.
  bool settle_the_books() {
    int steps = 0;
    return run_until([&] {
      Replica* lead = leader();
      if (lead == nullptr) return false;
      auto& store = lead->state().store;
      const auto waiting =
          store.find<std::string>("SELECT request_id FROM coordinator_outbox WHERE acknowledged=0");
      const bool claims = store.has_row("SELECT 1 FROM coordinator_claims");
      if (steps++ % 10 == 0 && waiting) {
        lead->propose_command({"ack", command_to_value(Ack{*waiting, "cloud"})});
      } else if (steps % 10 == 1 && claims) {
        lead->propose_command({"refresh", command_to_value(Refresh{lead->state().version, kStock})});
      }
      return !waiting && !claims && has_settled();
    });
  }

  // Proposes a new sale or an earlier one again, or the cloud's answer to one, or a stock refresh.
  void sell() {
    if (leader() == nullptr) return;
    auto& state = leader()->state();
    if (!sales_.empty() && one_in(2)) {
      const auto waiting =
          state.store.find<std::string>("SELECT request_id FROM coordinator_outbox WHERE acknowledged=0");
      const auto id =
          waiting.value_or(sales_[random_() % sales_.size()].payload["request"]["requestId"].text());
      return leader()->propose_command({"ack", command_to_value(Ack{id, "cloud-" + id})});
    }
    if (one_in(4))
      return leader()->propose_command({"refresh", command_to_value(Refresh{state.version, kStock})});
    if (sales_.empty() || !one_in(4)) {
      const auto call = test_call("milk", 1);
      sales_.push_back(
          {sale_proposal_id(call.request_id), command_to_value(Sale(offline_test_sale(kStock, call)))});
    }
    leader()->propose_command(one_in(4) ? sales_[random_() % sales_.size()] : sales_.back());
  }

  // A new sale of one milk, proposed at `node`; its request id.
  std::string sell_milk_at(std::uint64_t node) {
    const auto call = test_call("milk", 1);
    sales_.push_back(
        {sale_proposal_id(call.request_id), command_to_value(Sale(offline_test_sale(kStock, call)))});
    replica(node).propose_command(sales_.back());
    return call.request_id;
  }

  // Two leaders in one term, and two histories of the log for a while, as a copy of a whole PC put back
  // beside a counter of the version before may cause: each must end in one history.
  bool histories_may_split = false;

  int histories_given_up() const { return histories_given_up_; }

  // No two counters' states differ at any index that they have both applied.
  void expect_one_history() {
    for (const auto& [node, states] : states_of_) {
      for (const auto& [other, other_states] : states_of_) {
        if (other <= node) continue;
        for (const auto& [index, digest] : states) {
          const auto found = other_states.find(index);
          EXPECT_TRUE(found == other_states.end() || found->second == digest)
              << "counters " << node << " and " << other << " differ at index " << index;
        }
      }
    }
  }

  bool has_settled() {
    const Replica* lead = leader();
    return lead != nullptr && lead->membership().voters.size() == std::min<std::size_t>(roster_.size(), 3) &&
           std::ranges::all_of(running_, [&](const auto& entry) {
             return lead->membership().contains(entry.first) &&
                    entry.second->replica.applied_index() == lead->applied_index();
           });
  }

  bool one_in(unsigned count) { return random_() % count == 0; }

  // The owner's word that what no counter's copy of the log holds is lost: the log goes on differently
  // beyond the furthest copy.
  void go_on_without_what_was_lost(std::uint64_t node) {
    std::uint64_t furthest = 0;
    for (const auto& [id, counter] : running_) furthest = std::max(furthest, counter->replica.last_index());
    for (auto& [id, states] : states_of_) states.erase(states.upper_bound(furthest), states.end());
    replica(node).go_on_without_what_was_lost();
  }

  std::size_t sales_made() const { return sales_.size(); }

  // As when the leader is of the version before, which cannot read what a waiting copy tells it.
  bool leaders_hear_waiting = true;

 private:
  struct Counter {
    Counter(const std::filesystem::path& file, std::uint64_t node, const std::vector<Member>& roster,
            RosterKeeper::Clock::time_point now, bool log_lost)
        : replica(file, {"authority", node, 1, roster.size() > 1}, kTestScope, file.string() + ".starts",
                  log_lost),
          keeper(replica, roster, now) {}

    Replica replica;
    RosterKeeper keeper;
    std::uint64_t checked_index = 0;
  };

  std::filesystem::path file_of(std::uint64_t node) const { return folder_.path() / std::to_string(node); }

  std::vector<std::filesystem::path> settings_of(std::uint64_t node) const {
    return {file_of(node).string() + ".starts", file_of(node).string() + ".reach"};
  }

  void back_up_settings(std::uint64_t node, bool whole) {
    whole_copies_.erase(node);
    if (!whole) return;
    whole_copies_.insert(node);
    for (const auto& file : settings_of(node)) {
      std::filesystem::remove(file.string() + ".copy");
      if (std::filesystem::exists(file)) copy(file, file.string() + ".copy");
    }
  }

  static void copy(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
  }

  void strike() {
    const std::uint64_t node = 1 + random_() % roster_.size();
    if (one_in(60)) crash(node);
    if (one_in(8) && !running_.contains(node)) start(node);
    if (one_in(50)) cut_off_.insert(node);
    if (one_in(40)) cut_off_.clear();
    if (one_in(15) && running_.contains(node)) replica(node).compact_log();
    // A stopped counter's data folder backed up, alone or with its settings folder, or a running counter's
    // copied; or the copy put back while no other counter waits to catch up.
    if (one_in(30) && !running_.contains(node)) back_up(node, one_in(2));
    if (one_in(60) && running_.contains(node)) copy_while_running(node, one_in(2));
    if (one_in(40) && !running_.contains(node) && std::filesystem::exists(file_of(node).string() + ".copy") &&
        !some_copy_catches_up() && (!whole_copies_.contains(node) || all_others_remember(node))) {
      put_back(node);
      catching_up_[node] = 0;
      for (const auto& [id, counter] : running_)
        catching_up_[node] = std::max(catching_up_[node], counter->replica.applied_index());
    }
  }

  // A copy of a whole PC is found only from what the others remember of the counter: it is put back only once
  // every other counter runs and has heard all that the counter told before it stopped.
  bool all_others_remember(std::uint64_t node) {
    return running_.size() + 1 == roster_.size() && std::ranges::all_of(running_, [&](const auto& entry) {
             return !entry.second->replica.sighting_of(node).falls_short_of(last_told_[node]);
           });
  }

  // As each counter offers the shop's log again the sales of a history that it gave up.
  void offer_given_up_sales_again() {
    Replica* lead = leader();
    if (lead == nullptr) return;
    std::erase_if(given_up_sales_, [&](const std::string& id) {
      return lead->state().store.has_row("SELECT 1 FROM coordinator_requests WHERE request_id=?1", id);
    });
    for (const auto& id : given_up_sales_) {
      const auto sale = std::ranges::find_if(sales_, [&](const Proposal& proposal) {
        return proposal.payload["request"]["requestId"] == Json(id);
      });
      if (sale != sales_.end()) lead->propose_command(*sale);
    }
  }

  // A copy put back catches up until it has applied what the shop had applied when it was put back: a copy of
  // a whole PC may not know yet that it went back.
  bool some_copy_catches_up() {
    std::erase_if(catching_up_, [&](const auto& entry) {
      const auto counter = running_.find(entry.first);
      return counter != running_.end() && !counter->second->replica.has_gone_back() &&
             counter->second->replica.applied_index() >= entry.second;
    });
    const auto went_back = [](const auto& entry) { return entry.second->replica.has_gone_back(); };
    return !catching_up_.empty() || std::ranges::any_of(running_, went_back);
  }

  void carry(const RaftMessage& message, bool faulty) {
    if (faulty && one_in(8)) return network_.push_back(message);  // late
    if (faulty && one_in(15)) network_.push_back(message);        // repeated
    const bool arrives = running_.contains(message.to) && !(faulty && one_in(12)) &&
                         cut_off_.contains(message.from) == cut_off_.contains(message.to) &&
                         !loses(decode_message<raftpb::Message>(message.bytes));
    // As the counter's server answers, before its engine takes the message.
    const bool delivered = arrives && !must_refuse_delivery(message, replica(message.to).last_index());
    if (arrives) {
      Counter& target = *running_.at(message.to);
      target.keeper.heard_from(message.from, now_);
      RaftMessage taken = message;
      if (tells_nothing_of_others) taken.seen.clear();
      const auto failure = failure_of([&] { target.replica.step_raft_message(taken); });
      EXPECT_FALSE(target.replica.has_gone_back() && target.replica.is_leader())
          << "a log that went back leads: " << message.to;
      EXPECT_TRUE(failure.empty() || failure.starts_with("raft: cannot step as peer not found")) << failure;
      settle(target);
    }
    if (running_.contains(message.from)) {
      replica(message.from).report_delivery(message.to, message.carries_snapshot, delivered);
    }
  }

  void settle(Counter& counter) {
    counter.keeper.keep_up(now_);
    std::ranges::move(counter.replica.process_ready(), std::back_inserter(network_));
    if (counter.replica.leader_id() == counter.replica.node_id()) {
      const auto [leader, is_new] = leaders_.emplace(counter.replica.term(), counter.replica.node_id());
      EXPECT_TRUE(leader->second == counter.replica.node_id() || histories_may_split)
          << "two leaders in term " << leader->first;
    }
    auto& states = states_of_[counter.replica.node_id()];
    if (auto given_up = counter.replica.take_a_given_up_history()) {
      states.clear();
      counter.checked_index = 0;
      given_up_sales_.insert(given_up->begin(), given_up->end());
      ++histories_given_up_;
    }
    auto& state = counter.replica.state();
    retain_sale_results(state);
    if (counter.replica.should_compact()) counter.replica.compact_log();

    // A copy that the version before kept tells the leader that it waits for its snapshot, and never leads.
    if (state.from_the_version_before) {
      EXPECT_FALSE(counter.replica.is_leader()) << "copy " << counter.replica.node_id() << " leads";
      tell_the_leader_it_waits(counter.replica.node_id());
    }

    // Nobody receives the answers of a copy that the version before kept, and it may differ.
    const auto index = counter.replica.applied_index();
    if (std::exchange(counter.checked_index, index) == index || state.from_the_version_before) return;
    const std::string digest = sha256_hex(describe_state(state).dump());
    states[index] = digest;
    if (histories_may_split) return;
    for (const auto& [other, other_states] : states_of_) {
      const auto found = other_states.find(index);
      EXPECT_TRUE(found == other_states.end() || found->second == digest)
          << "the states of " << counter.replica.node_id() << " and " << other << " differ at index "
          << index;
    }
  }

  // As the standings thread asks every few seconds while a counter waits for the word on its copy and knows
  // no leader: what each counter that it reaches remembers of the others' runs.
  static constexpr int kStepsBetweenContacts = 30;
  void ask_at_contact() {
    for (auto& [node, counter] : running_) {
      if (!counter->replica.awaits_word_of_its_copy() || counter->replica.leader_id() != 0) continue;
      for (auto& [other, answering] : running_) {
        if (other == node || cut_off_.contains(node) != cut_off_.contains(other)) continue;
        counter->replica.hear_at_contact(other,
                                         tells_nothing_of_others ? "" : answering->replica.what_it_saw());
      }
    }
  }

  void tell_the_leader_it_waits(std::uint64_t node) {
    if (!leaders_hear_waiting) return;
    for (auto& [id, counter] : running_) {
      if (counter->replica.is_leader() && cut_off_.contains(id) == cut_off_.contains(node))
        counter->keeper.waits_for_snapshot(node, now_);
    }
  }

  TemporaryFolder folder_;
  std::mt19937 random_;
  RosterKeeper::Clock::time_point now_;
  std::vector<Member> roster_;
  std::map<std::uint64_t, std::unique_ptr<Counter>> running_;
  std::set<std::uint64_t> whole_copies_;                // whose copy holds the settings folder too
  std::map<std::uint64_t, std::uint64_t> catching_up_;  // copies put back, and the index they must reach
  std::map<std::uint64_t, Sighting> last_told_;         // by each counter of itself, when it last stopped
  std::set<std::uint64_t> cut_off_;
  std::vector<RaftMessage> network_;
  std::vector<Proposal> sales_;
  std::map<std::uint64_t, std::map<std::uint64_t, std::string>> states_of_;  // by counter and applied index
  std::set<std::string> given_up_sales_;  // in histories that counters gave up, until the log holds them
  std::map<std::uint64_t, std::uint64_t> leaders_;  // by term
  int steps_ = 0;
  int histories_given_up_ = 0;
};

// `forgetting` counters announce that they forget acknowledged sales.
void open_shop(SimulatedShop& shop, std::uint64_t forgetting = 0) {
  ASSERT_TRUE(shop.run_until([&] { return shop.has_settled(); }));
  shop.leader()->propose_command({"seed", command_to_value(Seed{kStock})});
  ASSERT_TRUE(shop.run_until([&] { return shop.has_settled() && shop.replica(1).state().version > 0; }));
  for (std::uint64_t node = 1; node <= forgetting; ++node) ASSERT_TRUE(shop.announce(node));
}

std::int64_t count_outbox(Replica& replica) {
  return replica.state().store.value<std::int64_t>("SELECT COUNT(*) FROM coordinator_outbox");
}

unsigned setting_or(const char* name, unsigned otherwise) {
  const char* setting = std::getenv(name);
  return setting != nullptr ? static_cast<unsigned>(std::stoul(setting)) : otherwise;
}

// BRIMVALE_SIMULATION_SEEDS runs more schedules, from BRIMVALE_SIMULATION_FIRST_SEED on. The counters forget
// all but three acknowledged sales.
TEST(Simulation, ReplicasNeverDifferAndRecoverWhenHealed) {
  const KeptSalesForTest kept(3);
  const auto first = setting_or("BRIMVALE_SIMULATION_FIRST_SEED", 0);
  const auto count = setting_or("BRIMVALE_SIMULATION_SEEDS", 6);
  for (auto seed = first; seed < first + count && !HasFailure(); ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    SimulatedShop shop(seed, 3 + seed % 3);
    ASSERT_NO_FATAL_FAILURE(open_shop(shop, 3 + seed % 3));
    for (int step = 0; step < 600; ++step) {
      if (shop.one_in(5)) shop.sell();
      shop.step(true);
    }
    shop.heal();
    for (int step = 0; step < 60; ++step) shop.step();
    ASSERT_TRUE(shop.run_until([&] { return shop.has_settled(); }));
    shop.leader()->propose_command({"last", command_to_value(Ack{"none", "none"})});
    const auto before = shop.replica(2).state().version;
    ASSERT_TRUE(shop.run_until([&] { return shop.replica(2).state().version > before; }));
    EXPECT_GE(find_claimable_row(shop.replica(2).state().store, {"milk", ""})->quantity, 0);
    ASSERT_TRUE(shop.settle_the_books());
    EXPECT_LE(count_outbox(shop.replica(2)), 3) << "of " << shop.sales_made() << " sales";
    shop.expect_one_history();
    EXPECT_EQ(shop.histories_given_up(), 0) << "a history given up where none split";
  }
}

TEST(Simulation, ACounterThatJoinsAfterACompactionCatchesUp) {
  SimulatedShop shop(1, 3);
  ASSERT_NO_FATAL_FAILURE(open_shop(shop));
  for (const std::uint64_t node : {1, 2, 3}) shop.replica(node).compact_log();
  shop.enrol(4);
  ASSERT_TRUE(shop.run_until([&] { return shop.has_settled(); }));
  EXPECT_EQ(describe_state(shop.replica(4).state()), describe_state(shop.replica(1).state()));
}

TEST(Simulation, ALearnerThatDoesNotForgetVotesOnlyOnceItAnnouncesIt) {
  SimulatedShop shop(1, 4);
  ASSERT_NO_FATAL_FAILURE(open_shop(shop));
  const auto voters = shop.leader()->membership().voters;
  const auto learner = *shop.leader()->membership().learners.begin();
  for (const auto voter : voters) ASSERT_TRUE(shop.announce(voter));
  const auto silent = *voters.rbegin();
  shop.crash(silent);
  for (int step = 0; step < 600; ++step) shop.step();
  EXPECT_TRUE(shop.leader()->membership().voters.contains(silent));
  ASSERT_TRUE(shop.announce(learner));
  EXPECT_TRUE(shop.run_until([&] { return shop.leader()->membership().voters.contains(learner); }));
}

TEST(Simulation, ALearnerReplacesAVoterThatFellSilent) {
  SimulatedShop shop(1, 4);
  ASSERT_NO_FATAL_FAILURE(open_shop(shop));
  const auto silent = *shop.leader()->membership().voters.rbegin();
  const auto learner = *shop.leader()->membership().learners.begin();
  shop.crash(silent);
  ASSERT_TRUE(shop.run_until(
      [&] { return shop.has_settled() && !shop.leader()->membership().voters.contains(silent); }));
  EXPECT_TRUE(shop.leader()->membership().voters.contains(learner));
}

// A learner of the version before kept every sale while the voters forgot, and may have decided otherwise
// than they did; here it also counts a unit less. Once updated, it is known as such until it takes the
// leader's copy.
TEST(Simulation, ALearnerKeptByTheVersionBeforeIsKnownUntilItTakesTheLeadersCopy) {
  SimulatedShop shop(1, 4);
  ASSERT_NO_FATAL_FAILURE(open_shop(shop));
  const auto voters = shop.leader()->membership().voters;
  for (const auto voter : voters) ASSERT_TRUE(shop.announce(voter));
  const auto learner = *shop.leader()->membership().learners.begin();
  ASSERT_TRUE(shop.run_until([&] { return shop.has_settled(); }));
  shop.replica(learner).compact_log();
  shop.crash(learner);
  shop.rewrite_snapshot(learner, [&](const std::string& data) {
    auto earlier = import_recovery_snapshot(kTestScope, data);
    earlier.store.run("UPDATE coordinator_stock SET quantity=quantity-1");
    return export_as_earlier_version(earlier);
  });
  const auto trade = [&] {
    for (int step = 0; step < 300; ++step) {
      if (shop.one_in(3)) shop.sell();
      shop.step();
    }
  };

  shop.start(learner);
  trade();
  shop.replica(learner).compact_log();
  shop.crash(learner);
  shop.start(learner);
  EXPECT_TRUE(shop.replica(learner).state().from_the_version_before);

  shop.crash(learner);
  trade();
  for (const auto voter : voters) shop.replica(voter).compact_log();
  shop.start(learner);
  ASSERT_TRUE(shop.settle_the_books());
  EXPECT_FALSE(shop.replica(learner).state().from_the_version_before);
  EXPECT_EQ(describe_state(shop.replica(learner).state()), describe_state(shop.leader()->state()));
}

// A voter that had announced forgetting, restored from a snapshot of the version before (a downgrade, or a
// backup taken before the update). Until it takes the leader's copy it never leads, while the leaders fall
// one after the other and the shop sells on; a leader that hears it makes it a learner.
TEST(Simulation, AVoterKeptByTheVersionBeforeNeitherVotesNorLeadsUntilItTakesTheLeadersCopy) {
  SimulatedShop shop(2, 4);
  ASSERT_NO_FATAL_FAILURE(open_shop(shop, 4));
  const auto voters = shop.leader()->membership().voters;
  const auto learner = *shop.leader()->membership().learners.begin();
  const auto marked =
      *std::ranges::find_if(voters, [&](auto node) { return node != shop.leader()->node_id(); });
  shop.replica(marked).compact_log();
  shop.crash(marked);
  shop.rewrite_snapshot(marked, [](const std::string& data) {
    auto earlier = import_recovery_snapshot(kTestScope, data);
    return export_as_earlier_version(earlier);
  });
  shop.leaders_hear_waiting = false;
  shop.start(marked);
  ASSERT_TRUE(shop.replica(marked).state().from_the_version_before);
  const auto trade = [&] {
    for (int step = 0; step < 300; ++step) {
      if (shop.one_in(3)) shop.sell();
      shop.step();
    }
  };

  for (int round = 0; round < 3; ++round) {
    trade();
    ASSERT_NE(shop.leader(), nullptr);
    EXPECT_TRUE(shop.leader()->membership().voters.contains(marked));
    const auto fallen = shop.leader()->node_id();
    const auto sold = count_outbox(*shop.leader());
    shop.crash(fallen);
    trade();
    ASSERT_NE(shop.leader(), nullptr);
    EXPECT_GT(count_outbox(*shop.leader()), sold);
    shop.start(fallen);
  }

  shop.leaders_hear_waiting = true;
  ASSERT_TRUE(shop.run_until([&] {
    return shop.has_settled() && !shop.leader()->membership().voters.contains(marked) &&
           shop.leader()->membership().voters.contains(learner);
  }));
  EXPECT_TRUE(shop.replica(marked).state().from_the_version_before);

  shop.crash(marked);
  trade();
  const auto compacting = shop.leader()->membership().voters;
  for (const auto node : compacting) shop.replica(node).compact_log();
  shop.start(marked);
  ASSERT_TRUE(shop.run_until(
      [&] { return shop.has_settled() && !shop.replica(marked).state().from_the_version_before; }));
  EXPECT_EQ(describe_state(shop.replica(marked).state()), describe_state(shop.leader()->state()));
}

// Backs the follower's data folder up (with `whole`, its settings too), sells a dozen times, and puts the
// copy back, which lacks those sales. The follower is left stopped.
void put_back_after_sales(SimulatedShop& shop, std::uint64_t follower, bool whole = false) {
  shop.crash(follower);
  shop.back_up(follower, whole);
  shop.start(follower);
  for (int sale = 0; sale < 12; ++sale) {
    shop.sell();
    shop.step();
  }
  ASSERT_TRUE(shop.run_until([&] { return shop.has_settled(); }));
  shop.crash(follower);
  shop.put_back(follower);
}

// A follower's copy put back while the same leader leads: the leader counts more of its log than it holds,
// and the follower catches up without a change of leader.
TEST(Simulation, AFollowersCopyPutBackCatchesUpWithTheSameLeader) {
  SimulatedShop shop(3, 3);
  ASSERT_NO_FATAL_FAILURE(open_shop(shop));
  const auto leader = shop.leader()->node_id();
  const auto follower = leader % 3 + 1;
  ASSERT_NO_FATAL_FAILURE(put_back_after_sales(shop, follower));
  const auto before = shop.leader()->state().version;
  shop.start(follower);
  EXPECT_TRUE(shop.replica(follower).has_gone_back());
  EXPECT_LT(shop.replica(follower).applied_index(), shop.leader()->applied_index());

  shop.leader()->propose_command({"after", command_to_value(Refresh{before, kStock})});
  ASSERT_TRUE(shop.run_until([&] { return shop.has_settled() && !shop.replica(follower).has_gone_back(); }));
  EXPECT_EQ(shop.leader()->node_id(), leader);
  EXPECT_EQ(describe_state(shop.replica(follower).state()), describe_state(shop.leader()->state()));
}

// A follower's copy put back while a new leader's first entry waits for it: the append that tells it that
// entry is committed is lost, and nothing more is sold. The heartbeats tell it.
TEST(Simulation, AFollowersCopyPutBackTakesTheCommitFromHeartbeatsWhenAnAppendIsLost) {
  SimulatedShop shop(3, 3);
  ASSERT_NO_FATAL_FAILURE(open_shop(shop));
  const auto first_leader = shop.leader()->node_id();
  const auto follower = first_leader % 3 + 1;
  ASSERT_NO_FATAL_FAILURE(put_back_after_sales(shop, follower));

  // The new leader's first entry is sent, and its other voter goes before it answers.
  shop.crash(first_leader);
  shop.start(first_leader);
  const auto other = 6 - first_leader - follower;
  const auto elected = [&](std::uint64_t node) { return shop.replica(node).leader_id() == node; };
  ASSERT_TRUE(shop.run_until([&] { return elected(first_leader) || elected(other); }));
  const auto leader = elected(first_leader) ? first_leader : other;
  shop.crash(leader == first_leader ? other : first_leader);
  shop.loses = [&](const raftpb::Message& message) {
    return message.to() == follower && message.type() == raftpb::MsgApp && message.entries().empty();
  };
  shop.start(follower);
  EXPECT_TRUE(shop.replica(follower).has_gone_back());
  ASSERT_TRUE(shop.run_until([&] { return shop.has_settled() && !shop.replica(follower).has_gone_back(); }));
  EXPECT_EQ(shop.leader()->node_id(), leader);
  EXPECT_EQ(describe_state(shop.replica(follower).state()), describe_state(shop.leader()->state()));
}

// A voter's copy put back lacks a sale that it helped to commit while the third voter was away. With the
// leader down, its vote would let the third lead without that sale; it gives none until it has caught up. A
// copy taken while the voter ran counts as many starts as the settings folder, and is found from how far the
// log reached.
TEST(Simulation, AVotersCopyPutBackGivesNoVoteUntilItHasCaughtUp) {
  struct Case {
    std::string name;
    bool while_running;
    bool whole;  // its settings folder copied and put back too
  };
  const std::vector<Case> cases{
      {"copied while stopped", false, false},
      {"copied while it ran", true, false},
      {"its PC copied whole while stopped", false, true},
      {"its PC copied whole while it ran", true, true},
  };
  for (const auto& [name, while_running, whole] : cases) {
    SCOPED_TRACE(name);
    SimulatedShop shop(4, 3);
    ASSERT_NO_FATAL_FAILURE(open_shop(shop));
    const auto leader = shop.leader()->node_id();
    const auto restored = leader % 3 + 1;
    const auto away = restored % 3 + 1;
    if (while_running) {
      shop.copy_while_running(restored, whole);
    } else {
      shop.crash(restored);
      shop.back_up(restored, whole);
      shop.start(restored);
    }
    // Sales at all three after the copy: what the others then see of the voter, its copy lacks.
    const auto sell_milk = [&](std::int64_t quantity) {
      const auto sold = count_outbox(shop.replica(restored));
      const auto call = test_call("milk", quantity);
      shop.leader()->propose_command(
          {sale_proposal_id(call.request_id), command_to_value(Sale(offline_test_sale(kStock, call)))});
      return shop.run_until([&] { return count_outbox(shop.replica(restored)) > sold; });
    };
    for (int sale = 0; sale < 3; ++sale) ASSERT_TRUE(sell_milk(1));
    ASSERT_TRUE(shop.run_until([&] { return shop.has_settled(); }));
    // What the counter away saw is kept in its file.
    shop.crash(away);
    shop.start(away);
    ASSERT_TRUE(shop.run_until([&] { return shop.has_settled(); }));

    shop.cut_off(away);
    ASSERT_TRUE(sell_milk(37));
    shop.crash(restored);
    shop.put_back(restored);
    shop.crash(leader);
    shop.reconnect();
    shop.start(restored);
    // A copy of the whole PC is found only once the counter away tells it what it saw of it.
    if (!whole) {
      EXPECT_TRUE(shop.replica(restored).has_gone_back());
    }
    for (int step = 0; step < 600; ++step) shop.step();
    EXPECT_EQ(shop.leader(), nullptr);
    EXPECT_TRUE(shop.replica(restored).has_gone_back());

    shop.start(leader);
    ASSERT_TRUE(
        shop.run_until([&] { return shop.has_settled() && !shop.replica(restored).has_gone_back(); }));
    for (const std::uint64_t node : {1, 2, 3})
      EXPECT_EQ(find_claimable_row(shop.replica(node).state().store, {"milk", ""})->quantity, 0) << node;
  }
}

// A copy of a whole PC put back while the counters that saw it since are away, in a shop of the version
// before, whose counters wait for no word after a start, votes again in a term in which it voted: two leaders
// of one term commit different sales at the same indices. When the cut heals, the counters whose committed
// entries the leader's log contradicts give up their history, and its sales are offered to the shop's log
// again.
void two_histories_end_in_one(unsigned seed) {
  SimulatedShop shop(seed, 3);
  shop.histories_may_split = true;
  ASSERT_NO_FATAL_FAILURE(open_shop(shop));
  const auto first = shop.leader()->node_id();
  const auto other = first % 3 + 1;
  const auto away = other % 3 + 1;
  std::vector<std::string> sold;
  const auto holds_all = [&](std::uint64_t node, std::size_t since = 0) {
    return std::all_of(sold.begin() + static_cast<std::ptrdiff_t>(since), sold.end(),
                       [&](const std::string& id) {
                         return shop.replica(node).state().store.has_row(
                             "SELECT 1 FROM coordinator_requests WHERE request_id=?1", id);
                       });
  };
  // Sales at a leader, committed with `with`.
  const auto sell_at = [&](std::uint64_t node, std::uint64_t with, int count) {
    const auto since = sold.size();
    for (int sale = 0; sale < count; ++sale) sold.push_back(shop.sell_milk_at(node));
    return shop.run_until([&] { return holds_all(with, since); });
  };
  // The counter away misses sales that the copies will hold.
  shop.cut_off(away);
  ASSERT_TRUE(sell_at(first, other, 3));
  // Both PCs backed up whole, one after the other; the second stop makes the two elect a leader anew.
  for (const auto node : {other, first}) {
    shop.crash(node);
    shop.back_up(node, true);
    shop.start_the_version_before(node);
  }
  ASSERT_TRUE(shop.run_until([&] { return shop.leader() != nullptr; }));
  const auto leader = shop.leader()->node_id();
  const auto voter = leader == first ? other : first;
  ASSERT_TRUE(sell_at(leader, voter, 5));

  // The voter's copy put back beside the counter away, while the leader is cut off: it wins a term, most
  // often the one in which it voted for the leader, without the sales that it helped the leader commit.
  shop.crash(voter);
  shop.put_back(voter);
  shop.reconnect();
  shop.cut_off(leader);
  shop.start_the_version_before(voter);
  const auto leads = [&](std::uint64_t node) { return shop.replica(node).is_leader(); };
  ASSERT_TRUE(shop.run_until([&] { return leads(voter) || leads(away); }));
  const auto second = leads(voter) ? voter : away;
  ASSERT_TRUE(sell_at(second, second == voter ? away : voter, 1 + static_cast<int>(seed % 7)));

  // Half the schedules heal over a network that loses, delays and repeats messages.
  shop.lossy = seed % 2 == 1;
  shop.reconnect();
  ASSERT_TRUE(shop.run_until([&] { return shop.has_settled() && holds_all(shop.leader()->node_id()); }));
  shop.lossy = false;
  ASSERT_TRUE(shop.run_until([&] { return holds_all(1) && holds_all(2) && holds_all(3); }));
  EXPECT_GE(shop.histories_given_up(), 1);
  shop.expect_one_history();
  for (const std::uint64_t node : {1, 2, 3}) {
    EXPECT_EQ(describe_state(shop.replica(node).state()), describe_state(shop.leader()->state())) << node;
    EXPECT_EQ(count_outbox(shop.replica(node)), static_cast<std::int64_t>(sold.size())) << node;
  }
  EXPECT_EQ(find_claimable_row(shop.leader()->state().store, {"milk", ""})->quantity,
            40 - static_cast<std::int64_t>(sold.size()));
}

TEST(Simulation, TwoHistoriesAfterAWholePcPutBackEndInOneThatHoldsEverySale) {
  const auto first_seed = setting_or("BRIMVALE_SIMULATION_FIRST_SEED", 0);
  const auto count = setting_or("BRIMVALE_SIMULATION_SEEDS", 6);
  for (auto seed = first_seed; seed < first_seed + count && !HasFailure(); ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    two_histories_end_in_one(seed);
  }
}

// Backs up the given counters, sells, and puts the copies back: the shop is left idle, all its counters
// stopped, every sale confirmed on the counters that were not put back. With `one_away`, the counter after
// the last one put back is off while the others sell.
void put_back_idle(SimulatedShop& shop, std::uint64_t size, const std::vector<std::uint64_t>& restored,
                   bool forget_reach, bool one_away = false) {
  for (const auto node : restored) {
    shop.crash(node);
    shop.back_up(node);
    shop.start(node);
  }
  if (one_away) {
    ASSERT_TRUE(shop.run_until([&] { return shop.has_settled(); }));
    shop.crash(restored.back() % size + 1);
  }
  for (int sale = 0; sale < 12; ++sale) {
    shop.sell();
    shop.step();
  }
  ASSERT_TRUE(shop.run_until([&] { return shop.has_settled(); }));
  for (std::uint64_t node = 1; node <= size; ++node) shop.crash(node);
  for (const auto node : restored) {
    shop.put_back(node);
    if (forget_reach) shop.forget_reach(node);
  }
}

// A sale now and then shows a leader the entries that a copy lacks. Every counter's state at each index is
// checked against the others' as it is applied.
void sell_until_the_copies_catch_up(SimulatedShop& shop, std::uint64_t size,
                                    const std::vector<std::uint64_t>& restored) {
  int steps = 0;
  ASSERT_TRUE(shop.run_until([&] {
    if (steps++ % 20 == 0) shop.sell();
    return shop.has_settled() &&
           std::ranges::none_of(restored, [&](auto node) { return shop.replica(node).has_gone_back(); });
  }));
  for (std::uint64_t node = 1; node <= size; ++node)
    EXPECT_EQ(describe_state(shop.replica(node).state()), describe_state(shop.leader()->state())) << node;
}

// Counters put back vote for a counter that reaches as far as they once did. In a shop of two that is the
// other counter, whatever it is known by.
TEST(Simulation, CountersPutBackLetTheShopElectALeader) {
  struct Case {
    std::string name;
    std::uint64_t size;
    bool leader_put_back;
    std::size_t followers_put_back;
    bool forget_reach;
  };
  const std::vector<Case> cases{
      {"a follower of two", 2, false, 1, false},
      {"the leader of two", 2, true, 0, false},
      {"the leader of two, its settings folder lost", 2, true, 0, true},
      {"two followers of three", 3, false, 2, false},
      {"the leader and a follower of three", 3, true, 1, false},
  };
  for (const auto& [name, size, leader_put_back, followers_put_back, forget_reach] : cases) {
    SCOPED_TRACE(name);
    SimulatedShop shop(7, size);
    ASSERT_NO_FATAL_FAILURE(open_shop(shop));
    const auto leader = shop.leader()->node_id();
    std::vector<std::uint64_t> restored;
    if (leader_put_back) restored.push_back(leader);
    for (std::uint64_t node = leader % size + 1; restored.size() < followers_put_back + leader_put_back;
         node = node % size + 1)
      restored.push_back(node);
    ASSERT_NO_FATAL_FAILURE(put_back_idle(shop, size, restored, forget_reach));
    for (std::uint64_t node = 1; node <= size; ++node) shop.start(node);
    for (const auto node : restored) EXPECT_TRUE(shop.replica(node).has_gone_back()) << node;
    ASSERT_NO_FATAL_FAILURE(sell_until_the_copies_catch_up(shop, size, restored));
  }
}

// A fresh log starts with the counter that founded the shop as its only voter. That counter, its log set
// aside as damaged, must wait for the shop's leader: leading alone, it would apply entries that the shop
// never confirmed and then take the shop's in their place.
TEST(Simulation, TheFounderOnAFreshLogWaitsForTheShopsLeader) {
  for (const std::uint64_t size : {2, 3}) {
    SCOPED_TRACE(size);
    SimulatedShop shop(9, size);
    ASSERT_NO_FATAL_FAILURE(open_shop(shop));
    for (int sale = 0; sale < 6; ++sale) {
      shop.sell();
      shop.step();
    }
    ASSERT_TRUE(shop.run_until([&] { return shop.has_settled(); }));
    const auto confirmed = shop.leader()->applied_index();
    shop.crash(1);
    shop.start_on_a_fresh_log(1);
    shop.cut_off(1);  // no leader's word reaches it for a while
    const auto waits = [&] {
      const auto& founder = shop.replica(1);
      return founder.leader_id() != 1 || founder.last_index() >= confirmed;
    };
    for (int step = 0; step < 100; ++step) {
      shop.step();
      ASSERT_TRUE(waits()) << "led alone at step " << step;
    }
    shop.reconnect();
    ASSERT_TRUE(shop.run_until([&] { return shop.has_settled() && !shop.replica(1).has_gone_back(); }));
    EXPECT_EQ(describe_state(shop.replica(1).state()), describe_state(shop.leader()->state()));
  }
}

// The founder's copy from before the others joined names only the founder, as does its log read without its
// write-ahead log after a power cut. Either way it follows the shop's leader and never leads a log of its
// own.
TEST(Simulation, TheFoundersEarlyLogFollowsTheShopsLeader) {
  struct Case {
    std::string name;
    std::uint64_t size;
    std::function<void(SimulatedShop&)> set_back;
  };
  const std::vector<Case> cases{
      {"its data folder put back, shop of two", 2, [](SimulatedShop& shop) { shop.put_back(1); }},
      {"its data folder put back, shop of three", 3, [](SimulatedShop& shop) { shop.put_back(1); }},
      {"its whole PC put back, shop of three", 3, [](SimulatedShop& shop) { shop.put_back(1); }},
      {"its log without the write-ahead log, shop of two", 2,
       [](SimulatedShop& shop) { shop.put_back_without_its_wal(1); }},
  };
  for (const auto& [name, size, set_back] : cases) {
    SCOPED_TRACE(name);
    SimulatedShop shop(11, 1);
    ASSERT_NO_FATAL_FAILURE(open_shop(shop));
    shop.crash(1);
    shop.back_up(1, name.find("whole") != std::string::npos);
    shop.start(1);
    for (std::uint64_t node = 2; node <= size; ++node) shop.enrol(node);
    for (int sale = 0; sale < 30; ++sale) {
      shop.sell();
      shop.step();
    }
    ASSERT_TRUE(shop.run_until([&] { return shop.has_settled(); }));
    if (name.find("write-ahead") != std::string::npos) shop.keep_the_file_without_its_wal(1);
    shop.crash(1);
    set_back(shop);
    shop.start(1);
    for (int step = 0; step < 100; ++step) {
      shop.step();
      ASSERT_NE(shop.replica(1).leader_id(), 1U) << "led alone at step " << step;
    }
    ASSERT_TRUE(shop.run_until([&] { return shop.has_settled() && !shop.replica(1).has_gone_back(); }));
    EXPECT_EQ(describe_state(shop.replica(1).state()), describe_state(shop.leader()->state()));
    EXPECT_FALSE(shop.replica(1).was_put_back_alone());
  }
}

// Two of three put back without knowing how far their logs reached: no vote can be shown to be safe.
TEST(Simulation, CountersPutBackWithoutTheirReachElectNobody) {
  SimulatedShop shop(8, 3);
  ASSERT_NO_FATAL_FAILURE(open_shop(shop));
  const auto leader = shop.leader()->node_id();
  const auto follower = leader % 3 + 1;
  ASSERT_NO_FATAL_FAILURE(put_back_idle(shop, 3, {leader, follower}, true));
  for (std::uint64_t node = 1; node <= 3; ++node) shop.start(node);
  for (int step = 0; step < 600; ++step) shop.step();
  EXPECT_EQ(shop.leader(), nullptr);
  EXPECT_FALSE(shop.replica(leader).knows_its_reach());
}

// Lets the shop go on, as the owner does, from a copy that the rule allows, once none has led for a while.
// Returns how often it was needed.
int go_on_until_a_counter_leads(SimulatedShop& shop, std::uint64_t size) {
  int presses = 0;
  for (int round = 0; round < 4 && shop.leader() == nullptr; ++round) {
    for (int step = 0; step < 200 && shop.leader() == nullptr; ++step) shop.step();
    if (shop.leader() != nullptr) break;
    const auto standing = [&](std::uint64_t node) {
      return Standing{shop.replica(node).has_gone_back(), shop.replica(node).last_position()};
    };
    for (std::uint64_t node = 1; node <= size; ++node) {
      std::vector<std::optional<Standing>> others;
      for (std::uint64_t other = 1; other <= size; ++other)
        if (other != node) others.emplace_back(standing(other));
      if (!may_go_on_from(standing(node), others)) continue;
      shop.go_on_without_what_was_lost(node);
      ++presses;
      // A power cut before any counter leads takes nothing of it back.
      shop.crash(node);
      shop.start(node);
      EXPECT_FALSE(shop.replica(node).has_gone_back()) << node;
      break;
    }
  }
  return presses;
}

// Every copy of the shop's log went back: none can lead until the owner lets the shop go on from the copy
// that reaches furthest. Then a leader, one in each term, and every counter's state alike.
TEST(Simulation, AShopWhoseEveryCopyWentBackGoesOnOnceTheOwnerSaysSo) {
  struct Case {
    std::string name;
    std::uint64_t size;
    bool third_away;  // while the two put back sold what their copies lack
    std::size_t put_back;
    int presses;
  };
  const std::vector<Case> cases{
      {"two of three, the third away", 3, true, 2, 1},
      {"all three", 3, false, 3, 2},
      {"both of two", 2, false, 2, 1},
  };
  for (const auto& [name, size, third_away, put_back, presses] : cases) {
    SCOPED_TRACE(name);
    SimulatedShop shop(9, size);
    ASSERT_NO_FATAL_FAILURE(open_shop(shop));
    const auto leader = shop.leader()->node_id();
    std::vector<std::uint64_t> restored;
    for (auto node = leader; restored.size() < put_back; node = node % size + 1) restored.push_back(node);
    ASSERT_NO_FATAL_FAILURE(put_back_idle(shop, size, restored, false, third_away));
    for (std::uint64_t node = 1; node <= size; ++node) shop.start(node);
    for (int step = 0; step < 300; ++step) shop.step();
    ASSERT_EQ(shop.leader(), nullptr);

    EXPECT_EQ(go_on_until_a_counter_leads(shop, size), presses);
    ASSERT_NO_FATAL_FAILURE(sell_until_the_copies_catch_up(shop, size, restored));
  }
}

// Two followers put back catch up with the leader's log, but the word that its first entry is committed never
// reaches them, so they stay marked; then the leader is put back too. The followers' copies hold all that
// they ever held, as far as their settings folders saw them reach: once none has led for a while, they stand
// again, with no word of the owner's, and the shop sells on.
TEST(Simulation, CopiesThatHoldAllTheyEverHeldStandAgainWhenNoneLeads) {
  SimulatedShop shop(11, 3);
  ASSERT_NO_FATAL_FAILURE(open_shop(shop));
  const auto leader = shop.leader()->node_id();
  const std::vector<std::uint64_t> followers{leader % 3 + 1, (leader + 1) % 3 + 1};
  for (std::uint64_t node = 1; node <= 3; ++node) {
    shop.crash(node);
    shop.back_up(node);
  }
  for (std::uint64_t node = 1; node <= 3; ++node) shop.start(node);
  for (int sale = 0; sale < 12; ++sale) {
    shop.sell();
    shop.step();
  }
  ASSERT_TRUE(shop.run_until([&] { return shop.has_settled(); }));
  const auto confirmed = shop.leader()->last_index();
  for (std::uint64_t node = 1; node <= 3; ++node) shop.crash(node);
  for (const auto node : followers) shop.put_back(node);
  shop.loses = [&](const raftpb::Message& message) { return message.commit() > confirmed; };
  for (std::uint64_t node = 1; node <= 3; ++node) shop.start(node);
  ASSERT_TRUE(shop.run_until([&] {
    return shop.leader() != nullptr && std::ranges::all_of(followers, [&](auto node) {
             return shop.replica(node).last_index() > confirmed;
           });
  }));
  for (const auto node : followers) ASSERT_TRUE(shop.replica(node).has_gone_back()) << node;
  const auto last_leader = shop.leader()->node_id();
  shop.crash(last_leader);
  shop.step();  // what it sent last is lost with it
  shop.put_back(last_leader);
  shop.loses = [](const raftpb::Message&) { return false; };
  shop.start(last_leader);
  EXPECT_TRUE(shop.replica(last_leader).has_gone_back());
  EXPECT_TRUE(shop.run_until([&] { return shop.leader() != nullptr; }));
  std::vector<std::uint64_t> restored = followers;
  restored.push_back(last_leader);
  ASSERT_NO_FATAL_FAILURE(sell_until_the_copies_catch_up(shop, 3, restored));
}

// A whole PC put back beside counters that tell nothing of what they saw of it: nothing at its start finds
// it, and a heartbeat's commit beyond its log does. Its settings folder went back with the log, so how far
// the log once reached is as old, and is forgotten: it must not stand again on the strength of it.
TEST(Simulation, AWholePcFoundByAHeartbeatForgetsHowFarItsLogReached) {
  SimulatedShop shop(12, 3);
  ASSERT_NO_FATAL_FAILURE(open_shop(shop));
  shop.tells_nothing_of_others = true;
  const auto follower = shop.leader()->node_id() % 3 + 1;
  ASSERT_NO_FATAL_FAILURE(put_back_after_sales(shop, follower, true));
  shop.start(follower);
  EXPECT_FALSE(shop.replica(follower).has_gone_back());
  ASSERT_TRUE(shop.run_until([&] { return shop.replica(follower).has_gone_back(); }));
  EXPECT_FALSE(shop.replica(follower).knows_its_reach());
  shop.crash(follower);
  shop.start(follower);
  EXPECT_FALSE(shop.replica(follower).knows_its_reach());
  ASSERT_NO_FATAL_FAILURE(sell_until_the_copies_catch_up(shop, 3, {follower}));
}

}  // namespace
}  // namespace pos::mesh

namespace pos::mesh {
namespace {

using namespace coordinator;

// A whole PC put back while the counters that remember it are away. The copy voted, before it was put back,
// for a leader of a term that it does not know of, and acknowledged entries with that leader that the third
// counter, long cut off, lacks. That third counter knew the copy only from before, and would elect it in the
// leader's term; the copy waits instead until a leader or every other voter tells it what it lacks.
TEST(Simulation, AWholePcPutBackWhileThoseWhoRememberItAreAwayElectsNobodyUntilTheyAreBack) {
  const auto first = setting_or("BRIMVALE_SIMULATION_FIRST_SEED", 0);
  const auto count = setting_or("BRIMVALE_SIMULATION_SEEDS", 6);
  for (auto seed = first; seed < first + count && !HasFailure(); ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    SimulatedShop shop(seed, 3);
    ASSERT_NO_FATAL_FAILURE(open_shop(shop));
    const auto leader = shop.leader()->node_id();
    const auto copied = leader % 3 + 1;
    const auto cut = copied % 3 + 1;

    shop.cut_off(cut);
    for (int sale = 0; sale < 6; ++sale) {
      shop.sell();
      shop.step();
    }
    shop.crash(copied);
    shop.back_up(copied, true);
    shop.start(copied);
    ASSERT_TRUE(shop.run_until([&] { return shop.replica(copied).leader_id() == leader; }));

    // The leader loses touch with the copy's counter for a while, and is elected again with its vote in a
    // term of which the copy knows nothing.
    const auto term_of_copy = shop.replica(copied).term();
    while (shop.replica(copied).term() <= term_of_copy || shop.leader() == nullptr ||
           shop.leader()->node_id() != leader) {
      shop.loses = [&](const raftpb::Message& message) {
        return (message.from() == leader && message.to() == copied) ||
               (message.from() == copied && message.to() == leader);
      };
      for (int step = 0; step < 40; ++step) shop.step();
      shop.loses = [](const raftpb::Message&) { return false; };
      ASSERT_TRUE(shop.run_until([&] { return shop.leader() != nullptr; }));
    }
    for (int sale = 0; sale < 20; ++sale) {
      shop.sell();
      shop.step();
    }
    ASSERT_TRUE(shop.run_until(
        [&] { return shop.replica(copied).applied_index() == shop.leader()->applied_index(); }));

    shop.crash(leader);
    shop.crash(copied);
    shop.put_back(copied);
    shop.reconnect();
    shop.start(copied);
    for (int step = 0; step < 600; ++step) {
      if (shop.one_in(5)) shop.sell();
      shop.step();
    }
    EXPECT_EQ(shop.leader(), nullptr);

    shop.start(leader);
    ASSERT_TRUE(shop.run_until([&] { return shop.has_settled() && !shop.replica(copied).has_gone_back(); }));
    for (const std::uint64_t node : {1, 2, 3})
      EXPECT_EQ(describe_state(shop.replica(node).state()), describe_state(shop.leader()->state())) << node;
  }
}

// A counter that simply restarted waits for the word on its copy: from the leader, or from every other voter.
// The shop elects as before while they can all be heard; while a voter is off, none of the others restarted
// can tell a restart from a copy put back that the one off remembers, and the shop has no leader until it is
// on.
TEST(Simulation, CountersThatRestartedWaitForTheWordOfALeaderOrOfEveryOtherVoter) {
  struct Case {
    std::string name;
    std::uint64_t size;
    std::vector<std::uint64_t> restarted;  // by their order from the leader on: 0 is the leader
    std::optional<std::uint64_t> off;
    bool elects;
  };
  const std::vector<Case> cases{
      {"the leader of three", 3, {0}, std::nullopt, true},
      {"a follower of three", 3, {1}, std::nullopt, true},
      {"all three at once", 3, {0, 1, 2}, std::nullopt, true},
      {"the leader of two", 2, {0}, std::nullopt, true},
      {"both of two at once", 2, {0, 1}, std::nullopt, true},
      {"the leader of three, another off", 3, {0}, 2, false},
      {"a follower of three, another off", 3, {1}, 2, false},
  };
  for (const auto& [name, size, restarted, off, elects] : cases) {
    SCOPED_TRACE(name);
    SimulatedShop shop(7, size);
    ASSERT_NO_FATAL_FAILURE(open_shop(shop));
    const auto leader = shop.leader()->node_id();
    const auto nth = [&](std::uint64_t at) { return (leader - 1 + at) % size + 1; };
    if (off) shop.crash(nth(*off));
    for (const auto at : restarted) shop.crash(nth(at));
    for (int step = 0; step < 30; ++step) shop.step();
    for (const auto at : restarted) shop.start(nth(at));
    if (elects) {
      ASSERT_TRUE(shop.run_until([&] { return shop.has_settled(); }));
      continue;
    }
    for (int step = 0; step < 600; ++step) shop.step();
    EXPECT_EQ(shop.leader(), nullptr);
    shop.start(nth(*off));
    ASSERT_TRUE(shop.run_until([&] { return shop.has_settled(); }));
  }
}

}  // namespace
}  // namespace pos::mesh
