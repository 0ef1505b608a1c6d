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
#include "mesh/books_gap.h"
#include "mesh/lone_log.h"
#include "mesh/roster_keeper.h"
#include "mesh/senders.h"
#include "mesh/stock_debt.h"
#include "mesh/submissions.h"

namespace pos::mesh {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kTick{100};
// An idle counter wakes only once a heartbeat, and a mesh of one has none to send or to miss.
constexpr auto kHeartbeat = 3 * kTick;
constexpr std::chrono::seconds kSoloRest{1};
// An election takes a few seconds; a counter that went back says why it has no leader once it takes longer.
constexpr std::chrono::seconds kLeaderlessNotice{10};

// While none leads, this counter asks the others how they stand every three seconds; once all of them have
// told it for a while, none of them is merely slow to start. No copy grows while none leads, so what a
// counter told a few seconds ago still holds; a busy machine may miss a question or two.
constexpr std::chrono::seconds kToldLately{10};
constexpr std::chrono::seconds kAllToldFor{6};
constexpr std::chrono::seconds kShopNamesAfresh{1};
constexpr std::chrono::seconds kAloneBeforeTelling{10};

constexpr std::string_view kGoneBackNotice =
    "This counter's copy of the shop's log went back (it was put back from a backup, or set aside as damaged), "
    "and no counter that holds all of the shop's log leads, so the shop bills offline. Turn on the shop's other "
    "counters and let them reach this one: one that holds all of the log can then lead.";

constexpr std::string_view kStandstill =
    "Every counter of the shop is on and reaches this one, and still none can lead: each copy of the shop's log "
    "went back, and none holds all of it, so the shop bills offline. ";
constexpr std::string_view kGoOnHere =
    "Of the copies that went back, this counter's reaches furthest: an owner lets the shop go on from the copies "
    "that the counters hold by pressing \"Go on without the lost sales\" here. The sales that no copy holds are "
    "then lost from the shop's log; count them as the operations guide says under \"A shop whose every copy of "
    "the log went back\".";
constexpr std::string_view kGoOnElsewhere =
    "Another counter's copy reaches further than this one's: an owner lets the shop go on there, with \"Go on "
    "without the lost sales\", as the operations guide says under \"A shop whose every copy of the log went "
    "back\".";

void log_failure(std::string_view event, const std::exception& failure) {
  write_debug_entry(event, Json::object({{"error", failure.what()}}));
}

// Kept in the books, so that the owner hears of it after a restart too.
void note_put_back(MeshHandle& handle) {
  try {
    auto db = open_mesh_db(handle.app, handle.config);
    note_books_put_back(db);
  } catch (const Error& failure) {
    log_failure("mesh.books.error", failure);
  }
}

class ConsensusLoop {
 public:
  ConsensusLoop(MeshHandle& handle, Replica& replica, MessageSenders& senders)
      : handle_(handle),
        replica_(replica),
        senders_(senders),
        roster_(replica, handle.config.nodes, Clock::now()),
        submissions_(handle, replica),
        lone_log_(Clock::now()),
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
    for (last_tick_ = std::max(last_tick_, now - kHeartbeat); last_tick_ + kTick <= now;
         last_tick_ += kTick) {
      replica_.tick();
    }
  }

  // Carries through all that the last request or tick has set in motion.
  void settle() {
    judge_a_lone_log(Clock::now());
    const bool solo = roster_.is_solo_member();
    if (solo && replica_.leader_id() != handle_.node_id) replica_.campaign_now();
    send_output();
    roster_.keep_up(Clock::now());
    send_output();
    handle_.solo = solo;
    handle_.seeded = coordinator::is_initialized(replica_.state().store);
    handle_.leader_id = replica_.leader_id();
    handle_.gone_back = replica_.has_gone_back();
    const auto debt = stock_debt_.keep_up(replica_.state(), replica_.is_leader(), Clock::now());
    handle_.stock_owed_since = debt.owed_since;
    handle_.holds_sales = debt.holds_sales;
    tell_the_owner(Clock::now());
    submissions_.answer_waiters();
    if (replica_.should_compact()) compact();
  }

  // A log that names only this counter is the shop's only while no other counter holds more of it. Until the
  // others that the shop names have told how they stand, this counter neither leads nor bills offline.
  void judge_a_lone_log(Clock::time_point now) {
    if (!replica_.log_names_only_itself() || replica_.has_gone_back()) {
      replica_.hold_off_leading(false);
      handle_.unsure_alone = false;
      return;
    }
    const auto& others = shop_names(now);
    if (!enrolled_.empty()) replica_.hear_of_other_counters();
    const auto told = [&](std::uint64_t node) { return handle_.standings.told_within(node, kToldLately); };
    const auto verdict = lone_log_.judge(others, replica_.last_position(), told, now);
    if (verdict == LoneLog::kBehind) replica_.learn_that_the_shop_reaches_further();
    replica_.hold_off_leading(verdict == LoneLog::kListening || verdict == LoneLog::kDoubted);
    handle_.unsure_alone = verdict == LoneLog::kDoubted;
    if (verdict == LoneLog::kDoubted) handle_.standings.await({others.begin(), others.end()});
    // Only a counter that is alone tells the owner that its books went back with its copy; on a busy machine
    // the others' adverts may take a few seconds more to arrive than it waits before it leads.
    if (verdict != LoneLog::kAlone) alone_since_.reset();
    if (verdict == LoneLog::kAlone && !alone_since_) alone_since_ = now;
    if (alone_since_ && now - *alone_since_ >= kAloneBeforeTelling && replica_.was_put_back_alone() &&
        !std::exchange(put_back_told_, true))
      note_put_back(handle_);
  }

  // The other counters of the shop, as its enrolment, the cloud's roster, their adverts and their messages
  // name them. Any holder of the mesh's credential can advertise and send, so only the rosters count as the
  // shop's word; an advert or a message is a counter to ask.
  const std::set<std::uint64_t>& shop_names(Clock::time_point now) {
    if (named_at_ && now - *named_at_ < kShopNamesAfresh) return shop_names_;
    named_at_ = now;
    for (const auto* roster : {&handle_.config.nodes, &roster_.target()}) {
      for (const auto& member : *roster) {
        if (const auto node = parse_uint(member.id); node && *node != handle_.node_id)
          enrolled_.insert(*node);
      }
    }
    shop_names_.insert(enrolled_.begin(), enrolled_.end());
    shop_names_.merge(handle_.peers.advertised_counters());
    shop_names_.merge(std::set(senders_heard_));
    shop_names_.erase(handle_.node_id);
    return shop_names_;
  }

  void tell_the_owner(Clock::time_point now) {
    if (replica_.leader_id() != 0 || !replica_.has_gone_back()) {
      leaderless_since_.reset();
    } else if (!leaderless_since_) {
      leaderless_since_ = now;
    }
    const auto others =
        leaderless_since_ ? standings_of_the_other_voters() : std::vector<std::optional<Standing>>();
    if (!leaderless_since_ ||
        !std::ranges::all_of(others, [](const auto& told) { return told.has_value(); })) {
      all_told_since_.reset();
    } else if (!all_told_since_) {
      all_told_since_ = now;
    }
    std::string notice;
    bool may_go_on = false;
    if (leaderless_since_ && now - *leaderless_since_ >= kLeaderlessNotice) {
      if (all_told_since_ && now - *all_told_since_ >= kAllToldFor) {
        may_go_on = may_go_on_from({true, replica_.last_position()}, others);
        notice = fmt::format("{}{}", kStandstill, may_go_on ? kGoOnHere : kGoOnElsewhere);
      } else {
        notice = kGoneBackNotice;
      }
    }
    handle_.may_go_on = may_go_on;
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
    if (replica_.log_names_only_itself()) asked.insert(shop_names_.begin(), shop_names_.end());
    std::vector<std::uint64_t> voters;
    std::ranges::copy_if(asked, std::back_inserter(voters),
                         [&](std::uint64_t voter) { return voter != handle_.node_id; });
    handle_.standings.await(voters);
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
      // The sales that no copy holds came after the newest entry of this copy, the furthest: a second before
      // it was stored allows for a copy that stored it just after the leader had confirmed the next.
      std::optional<std::string> newest;
      if (const auto stored = replica_.newest_entry_stored_at())
        newest = format_time(*stored - std::chrono::seconds(1), "%Y-%m-%d %H:%M:%S");
      replica_.go_on_without_what_was_lost();
      stock_debt_.owe_from_here(replica_.last_index(), Clock::now());
      handle_.may_go_on = false;
      leaderless_since_.reset();
      all_told_since_.reset();
      request.done.set_value(std::move(newest));
    } catch (const Error&) {
      request.done.set_exception(std::current_exception());
    }
  }

  void take(Local work) { work(replica_.state()); }
  void take(const Members& roster) { roster_.set_target(roster, Clock::now()); }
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
    } catch (const Error&) {
      // A message that cannot be taken counts as lost.
    }
  }

  MeshHandle& handle_;
  Replica& replica_;
  MessageSenders& senders_;
  RosterKeeper roster_;
  Submissions submissions_;
  LoneLogCheck lone_log_;
  CloudStockDebt stock_debt_;
  std::set<std::uint64_t> senders_heard_;
  std::set<std::uint64_t> enrolled_;
  std::set<std::uint64_t> shop_names_;
  std::optional<Clock::time_point> named_at_;
  std::optional<Clock::time_point> alone_since_;
  bool put_back_told_ = false;
  Clock::time_point last_tick_ = Clock::now();
  std::optional<Clock::time_point> leaderless_since_;
  std::optional<Clock::time_point> all_told_since_;  // while none leads
};

}  // namespace

void run_mesh_engine(MeshHandle& handle, Replica& replica) {
  MessageSenders senders(handle);
  try {
    ConsensusLoop(handle, replica, senders).drive();
  } catch (const std::exception& failure) {
    log_failure("mesh.engine.error", failure);
    handle.set_failure(failure.what());
  }
  handle.stop.request_stop();
  handle.requests.close();
}

}  // namespace pos::mesh
