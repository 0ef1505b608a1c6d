#include "mesh/consensus_loop.h"

#include <fmt/core.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <set>
#include <vector>

#include "base/debug_log.h"
#include "base/text.h"
#include "coordinator/store.h"
#include "mesh/announcement.h"
#include "mesh/leaderless_notice.h"
#include "mesh/lone_counter.h"
#include "mesh/replica/raft_node.h"
#include "mesh/replica/replica_file.h"
#include "mesh/replica/restore_timings.h"
#include "mesh/roster_keeper.h"
#include "mesh/senders.h"
#include "mesh/stock_debt.h"
#include "mesh/submissions.h"

namespace pos::mesh {
namespace {

using Clock = std::chrono::steady_clock;
// An idle counter wakes only once a heartbeat, and a mesh of one has none to send or to miss.
constexpr auto kHeartbeat = 3 * kConsensusTick;
constexpr std::chrono::seconds kSoloRest{1};

void log_failure(std::string_view event, const std::exception& failure) {
  write_debug_entry(event, Json::object({{"error", failure.what()}}));
}

class ConsensusLoop {
 public:
  ConsensusLoop(MeshHandle& handle, Replica& replica, MessageSenders& senders)
      : handle_(handle),
        replica_(replica),
        senders_(senders),
        roster_(replica, handle.config.nodes, Clock::now()),
        submissions_(handle, replica),
        lone_counter_(handle, replica, Clock::now()),
        stock_debt_([&handle] { return open_mesh_db(handle.app, handle.config); }) {}

  void drive() {
    const auto stop = handle_.stop.get_token();
    auto next_wake = Clock::now() + kHeartbeat;
    while (!stop.stop_requested()) {
      settle();
      const auto is_alone = handle_.solo && handle_.leads();
      auto request = handle_.requests.receive(is_alone ? next_wake + kSoloRest : next_wake, stop);
      const auto now = Clock::now();
      tick_up_to(now);
      if (now >= next_wake) next_wake = last_tick_ + kHeartbeat;
      if (request) std::visit([this](auto& kind) { take(std::move(kind)); }, *request);
    }
  }

 private:
  // Time in which this thread did not run counts as one heartbeat at most: the peers' answers may be waiting.
  void tick_up_to(Clock::time_point now) {
    for (last_tick_ = std::max(last_tick_, now - kHeartbeat); last_tick_ + kConsensusTick <= now;
         last_tick_ += kConsensusTick) {
      replica_.tick();
    }
  }

  // Carries through all that the last request or tick has set in motion.
  void settle() {
    lone_counter_.judge(roster_.target(), senders_heard_, Clock::now());
    const bool solo = roster_.is_solo_member();
    if (solo && replica_.leader_id() != handle_.node_id) replica_.campaign_now();
    send_output();
    roster_.keep_up(Clock::now());
    send_output();
    handle_.solo = solo;
    handle_.seeded = coordinator::is_initialized(replica_.state().store);
    handle_.leader_id = replica_.leader_id();
    handle_.gone_back = replica_.has_gone_back();
    wait_for_word_on_the_copy();
    // The sales of a history that this counter gave up are offered to the shop's log again, with those that
    // its database holds and the log lacks.
    if (const auto given_up = replica_.take_a_given_up_history()) {
      handle_.keep_given_up_sales(*given_up);
      handle_.took_back_held_sales = false;
      handle_.offered_held_sales = false;
    }
    // A copy that finds itself whole again still holds the stock of the copy until it follows a leader.
    if (handle_.gone_back) {
      handle_.stock_of_a_copy = true;
    } else if (handle_.leader_id != 0) {
      handle_.stock_of_a_copy = false;
    }
    const bool found_gone_back = handle_.cloud_found_gone_back;
    // A state not yet seeded owes nothing: its first stock comes from the cloud.
    if (found_gone_back && handle_.seeded) stock_debt_.owe_from_here(replica_.last_index(), Clock::now());
    const auto debt = stock_debt_.keep_up(replica_.state(), replica_.is_leader(), Clock::now());
    handle_.stock_owed_since = debt.owed_since;
    handle_.holds_sales = debt.holds_sales;
    if (found_gone_back) handle_.cloud_found_gone_back = false;  // only now, or a sale might slip between
    tell_the_owner(Clock::now());
    submissions_.answer_waiters();
    if (replica_.should_compact()) compact();
  }

  // After its start, a counter that no leader reaches asks the other voters at "/contact" what they
  // remember of it, and weighs their answers as their messages.
  void wait_for_word_on_the_copy() {
    handle_.standings.tell_what_it_saw(replica_.what_it_saw());
    auto told = handle_.standings.take_what_they_saw();
    if (replica_.awaits_word_of_its_copy()) {
      for (const auto& [node, seen] : told) replica_.hear_at_contact(node, seen);
    }
    handle_.awaits_word = replica_.awaits_word_of_its_copy();
    if (!handle_.awaits_word || replica_.leader_id() != 0 || replica_.has_gone_back() || handle_.unsure_alone)
      return;
    std::vector<std::uint64_t> voters;
    std::ranges::copy_if(replica_.membership().voters, std::back_inserter(voters),
                         [&](std::uint64_t voter) { return voter != handle_.node_id; });
    handle_.standings.ask_about(voters);
  }

  void tell_the_owner(Clock::time_point now) {
    // A copy that found itself whole again but has not followed a leader since still bills from old figures.
    const bool leaderless =
        replica_.leader_id() == 0 && (replica_.has_gone_back() || handle_.stock_of_a_copy);
    auto [notice, may_go_on] = leaderless_notice_.judge(
        leaderless, replica_.last_position(), [this] { return standings_of_the_other_voters(); }, now);
    handle_.may_go_on = may_go_on;
    if (notice.empty()) notice = lone_counter_.notice(now);
    if (!handle_.damage.empty()) notice = notice.empty() ? handle_.damage : handle_.damage + " " + notice;
    if (const auto& trouble = replica_.settings_trouble(); !trouble.empty()) {
      notice += fmt::format(
          "{}The settings folder cannot be written ({}): this counter sells on, but cannot "
          "keep its count of starts there until it can.",
          notice.empty() ? "" : " ", trouble);
    }
    handle_.set_notice(std::move(notice));
  }

  // What the other voters of this copy told lately; the standings thread asks those, and only those.
  std::vector<std::optional<Standing>> standings_of_the_other_voters() const {
    auto asked = replica_.membership().voters;
    // A log that names only this counter has nobody else to ask; the shop may have.
    if (replica_.log_names_only_itself()) {
      const auto& shop_names = lone_counter_.shop_names();
      asked.insert(shop_names.begin(), shop_names.end());
    }
    std::vector<std::uint64_t> voters;
    std::ranges::copy_if(asked, std::back_inserter(voters),
                         [&](std::uint64_t voter) { return voter != handle_.node_id; });
    handle_.standings.ask_about(voters);
    std::vector<std::optional<Standing>> others;
    for (const auto voter : voters) others.push_back(handle_.standings.told_within(voter, kToldLately));
    return others;
  }

  void send_output() {
    auto output = replica_.process_ready();
    handle_.last_log_term = replica_.last_position().term;
    handle_.last_log_index = replica_.last_index();
    for (auto& message : output) {
      message.stock_owed_since = stock_debt_.owed_since();
      senders_.send(std::move(message));
    }
  }

  // The shop can go on selling on a longer log.
  void compact() {
    try {
      replica_.compact_log();
    } catch (const DamagedLog&) {
      throw;
    } catch (const Error& failure) {
      log_failure("mesh.compaction.error", failure);
    }
  }

  void take(Submit request) {
    if (request.body["kind"] == kWaitsForSnapshot) return note_waiting(request);
    submissions_.take(std::move(request));
  }

  // Kept in mind by the leader alone, and never a command of the log.
  void note_waiting(Submit& request) {
    try {
      require(replica_.is_leader(), "This counter is not the active connection");
      require(request.body["nodeId"].is_string(), "Missing counter identity");
      const auto node = parse_node_id(request.body["nodeId"].text());
      require(replica_.membership().contains(node), "Unknown counter");  // and so kept in memory
      roster_.waits_for_snapshot(node, Clock::now());
      request.reply.set_value(Json(true));
    } catch (const Error&) {
      request.reply.set_exception(std::current_exception());
    }
  }

  void take(GoOn request) {
    try {
      require(
          handle_.may_go_on,
          "The shop's counters do not need this now: it is for a shop whose every counter is on while none "
          "can lead, on the counter whose copy of the log reaches furthest.");
      // The sales that no copy holds came after the newest entry of this copy, the furthest.
      std::optional<std::string> newest;
      if (const auto stored = replica_.newest_entry_stored_at())
        newest = format_time(*stored - kLostSalesNamedBefore, "%Y-%m-%d %H:%M:%S");
      replica_.go_on_without_what_was_lost();
      stock_debt_.owe_from_here(replica_.last_index(), Clock::now());
      handle_.may_go_on = false;
      leaderless_notice_.start_afresh();
      request.done.set_value(std::move(newest));
    } catch (const Error&) {
      request.done.set_exception(std::current_exception());
    }
  }

  void take(Local work) { work(replica_.state()); }
  void take(const Members& roster) {
    roster_.set_target(roster, Clock::now());
    lone_counter_.hear_of_a_new_roster();
  }
  void take(Delivery sent) { replica_.report_delivery(sent.peer, sent.carried_snapshot, sent.delivered); }

  void take(const RaftMessage& message) {
    roster_.heard_from(message.from, Clock::now());
    senders_heard_.insert(message.from);  // the service let in only a counter of the mesh
    // Before the message is taken: the vote that makes this counter leader may be what tells it.
    stock_debt_.hear(message.stock_owed_since, Clock::now());
    // Any sender id can be claimed, and only the mesh's own counters are worth keeping.
    if (replica_.membership().contains(message.from)) handle_.heard.heard(message.from);
    try {
      replica_.step_raft_message(message);
    } catch (const LogCannotFollow&) {
      throw;
    } catch (const DamagedLog&) {
      throw;
    } catch (const Error&) {
      // A message that cannot be taken counts as lost.
    }
  }

  MeshHandle& handle_;
  Replica& replica_;
  MessageSenders& senders_;
  RosterKeeper roster_;
  Submissions submissions_;
  LoneCounter lone_counter_;
  CloudStockDebt stock_debt_;
  std::set<std::uint64_t> senders_heard_;
  Clock::time_point last_tick_ = Clock::now();
  LeaderlessNotice leaderless_notice_;
};

}  // namespace

void run_mesh_engine(MeshHandle& handle, Replica& replica) {
  MessageSenders senders(handle);
  try {
    ConsensusLoop(handle, replica, senders).drive();
  } catch (const DamagedLog& damage) {
    log_failure("mesh.log.damaged", damage);
    handle.set_failure(damage.what());
    handle.damage_met = damage.what();
  } catch (const std::exception& failure) {
    log_failure("mesh.engine.error", failure);
    handle.set_failure(failure.what());
  }
  handle.stop.request_stop();
  handle.requests.close();
}

}  // namespace pos::mesh
