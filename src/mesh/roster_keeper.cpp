/*
 * Turns the target roster and the times at which counters were heard into membership proposals.
 * keep_up drives the cycle: on a leader it proposes the roster, then looks for a silent voter, and
 * that one finding steers both the removal of a surplus voter and the promotion of a learner. The
 * steps hand their changes to the replica as proposals and read its membership afresh in later
 * calls. Times come from the caller, so no clock is read here.
 */
#include "mesh/roster_keeper.h"

#include "base/bytes.h"
#include "base/text.h"
#include "coordinator/forgetting.h"
#include "mesh/config.h"

namespace pos::mesh {
namespace {

using coordinator::Member;

constexpr std::size_t kVoters = 3;
constexpr std::chrono::seconds kSilentAfter{45};
constexpr std::chrono::seconds kAliveWithin{3};
// A counter that waits for the leader's snapshot says so every ten seconds.
constexpr std::chrono::seconds kWaitingLasts{30};

}  // namespace

RosterKeeper::RosterKeeper(Replica& replica, const std::vector<Member>& target, Clock::time_point now)
    : replica_(replica) {
  set_target(target, now);
}

void RosterKeeper::set_target(const std::vector<Member>& target, Clock::time_point now) {
  start_listening_for(target, now);
  target_ = target;
}

void RosterKeeper::waits_for_snapshot(std::uint64_t node, Clock::time_point now) {
  waiting_since_[node] = now;
}

bool RosterKeeper::is_waiting_for_snapshot(std::uint64_t node, Clock::time_point now) const {
  const auto said = waiting_since_.find(node);
  // Word given at second 0 still counts at second 29 but not at second 30. Entries are not erased,
  // they age out.
  return said != waiting_since_.end() && now - said->second < kWaitingLasts;
}

void RosterKeeper::heard_from(std::uint64_t node, Clock::time_point now) {
  // Ids that no roster has named are ignored, so a stranger's message adds no entry.
  if (const auto known = last_heard_.find(node); known != last_heard_.end()) known->second = now;
}

// A second counter in the target, the replicated roster, the voters or the learners makes this
// false. An empty replicated roster is accepted, as nothing may have been replicated yet.
bool RosterKeeper::is_solo_member() const {
  const auto self = replica_.node_id();
  const auto is_only_self = [&](const std::vector<Member>& roster) {
    return roster.size() == 1 && parse_uint(roster.front().id) == self;
  };
  const auto& replicated = replica_.state().members;
  return is_only_self(target_) && (replicated.empty() || is_only_self(replicated)) &&
         replica_.membership().voters == std::set{self} && replica_.membership().learners.empty();
}

void RosterKeeper::keep_up(Clock::time_point now) {
  // Followers do this too, so a counter that starts to lead already has times to judge the voters
  // by.
  start_listening_for(replica_.state().members, now);
  // A proposal may be lost with the lead, so a counter that leads again must be free to propose
  // the same roster once more.
  if (!replica_.is_leader()) return proposed_.reset();
  propose_roster();
  const auto silent = find_silent_voter(now);
  shrink_voters(silent);
  demote_waiting_voter(now);
  admit_members(silent.has_value(), now);
}

void RosterKeeper::start_listening_for(const std::vector<Member>& members, Clock::time_point now) {
  for (const auto& member : members) {
    // A member already listed keeps its time. keep_up passes the same members on each call, and
    // overwriting would mean that no voter ever counts as silent.
    if (const auto node = parse_uint(member.id)) last_heard_.try_emplace(*node, now);
  }
}

// A roster that was refused is not proposed again, but any other target is.
void RosterKeeper::propose_roster() {
  const auto& replicated = replica_.state().members;
  if (target_ == replicated) return proposed_.reset();
  // A target shorter than the replicated roster is not proposed: with three members replicated, a
  // target of two changes nothing.
  if (target_.size() < replicated.size() || target_ == proposed_) return;
  replica_.propose_command({"roster:" + sha256_hex(to_json_text(target_)),
                            coordinator::command_to_value(coordinator::Roster{target_})});
  proposed_ = target_;
}

std::optional<std::uint64_t> RosterKeeper::find_silent_voter(Clock::time_point now) const {
  for (const auto voter : replica_.membership().voters) {
    const auto heard = last_heard_.find(voter);
    // A new member's time starts when it is first listed, so it has the full 45 seconds to be
    // heard.
    if (voter != replica_.node_id() && heard != last_heard_.end() && now - heard->second > kSilentAfter)
      return voter;
  }
  return std::nullopt;
}

void RosterKeeper::shrink_voters(std::optional<std::uint64_t> silent) {
  auto others = replica_.membership().voters;
  if (others.size() <= kVoters) return;
  others.erase(replica_.node_id());
  // At least three others remain here, so rbegin is valid. With voters 1 to 4, leader 4 and nobody
  // silent, 3 goes; if 2 is silent, 2 goes instead.
  replica_.propose_member_removal(silent.value_or(*others.rbegin()));
}

void RosterKeeper::demote_waiting_voter(Clock::time_point now) {
  for (const auto voter : replica_.membership().voters) {
    if (is_waiting_for_snapshot(voter, now)) return replica_.propose_member_demotion(voter);
  }
}

// While the voters forget acknowledged sales, a counter that does not cannot vote: it would answer a late
// retry of a forgotten sale otherwise, and accept refreshes that the others refuse.
void RosterKeeper::admit_members(bool a_voter_is_silent, Clock::time_point now) {
  const auto& [voters, learners] = replica_.membership();
  const auto& state = replica_.state();
  const bool forgetting = coordinator::is_forgetting_on(state, voters);
  for (const auto& member : state.members) {
    const auto node = parse_node_id(member.id);
    if (voters.contains(node)) continue;
    if (!learners.contains(node)) return replica_.propose_member_change(node, false);
    if (forgetting && !coordinator::has_announced_forgetting(state, node)) continue;
    if (is_waiting_for_snapshot(node, now)) continue;
    const bool can_stand_in =
        voters.size() == kVoters && a_voter_is_silent && now - last_heard_[node] < kAliveWithin;
    if (voters.size() < kVoters || can_stand_in) replica_.propose_member_change(node, true);
  }
}

}  // namespace pos::mesh
