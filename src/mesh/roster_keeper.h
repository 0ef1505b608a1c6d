#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "mesh/replica/replica.h"

namespace pos::mesh {

// Keeps the consensus group in line with the shop's roster. Counters join as learners, three of them vote,
// and a voter that has fallen silent makes way for a learner that is alive.
class RosterKeeper {
 public:
  using Clock = std::chrono::steady_clock;

  RosterKeeper(Replica& replica, const std::vector<coordinator::Member>& target, Clock::time_point now);

  // The roster as the cloud knows it.
  void set_target(const std::vector<coordinator::Member>& target, Clock::time_point now);
  const std::vector<coordinator::Member>& target() const { return target_; }
  void heard_from(std::uint64_t node, Clock::time_point now);

  // A counter says so while its copy of the state was kept by the version before: until it has taken the
  // leader's snapshot it must not vote, whatever it announced.
  void waits_for_snapshot(std::uint64_t node, Clock::time_point now);

  // Whether this counter is all there is, so that it need not wait for an election.
  bool is_solo_member() const;

  // Proposes the next change that is due. Does nothing unless this counter leads.
  void keep_up(Clock::time_point now);

 private:
  void start_listening_for(const std::vector<coordinator::Member>& members, Clock::time_point now);
  void propose_roster();
  std::optional<std::uint64_t> find_silent_voter(Clock::time_point now) const;
  void shrink_voters(std::optional<std::uint64_t> silent);
  bool is_waiting_for_snapshot(std::uint64_t node, Clock::time_point now) const;
  void demote_waiting_voter(Clock::time_point now);
  void admit_members(bool a_voter_is_silent, Clock::time_point now);

  Replica& replica_;
  std::vector<coordinator::Member> target_;
  std::optional<std::vector<coordinator::Member>> proposed_;
  std::map<std::uint64_t, Clock::time_point> last_heard_;
  std::map<std::uint64_t, Clock::time_point> waiting_since_;  // when each last said that it waits
};

}  // namespace pos::mesh
