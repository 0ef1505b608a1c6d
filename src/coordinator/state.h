// A counter's copy of the shop's replicated stock authority.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "coordinator/records.h"
#include "db/connection.h"

namespace pos::coordinator {

// What a command came to. In JSON, {"Ok": value} or {"Err": text}.
struct CommandResult {
  Json value;
  std::optional<std::string> error;

  bool operator==(const CommandResult&) const = default;

  static CommandResult from_json(const Json& form);
  Json to_json() const;
};

// Used by one thread at a time, and changed only by `apply_committed_command`.
struct CoordinatorState {
  Scope scope;
  db::Connection store;  // in memory
  std::vector<Member> members;
  std::map<std::string, CommandResult> results;  // by proposal id
  std::uint64_t version = 0;                     // the log index of the last command that concerned stock
  // A copy that the version before, which never forgets, kept while the others forgot: it may hold other
  // sales than theirs. It decides no command, and stays so through its own snapshots until it takes the
  // leader's.
  bool from_the_version_before = false;
  // The log index of the last Recount that this copy applied; 0 when it applied none since it started or took
  // a snapshot. Kept in no snapshot.
  std::uint64_t recounted_at = 0;

  // The roster's entry for a principal of this shop.
  const Member* find_member(const Principal& principal) const;
};

// An empty state.
CoordinatorState open_memory_coordinator_store(const Scope& scope);

// Lets the state's store sell a product. It knows no more of a catalogue than that.
void add_product(CoordinatorState& state, std::string_view product_id);

// Loads the first stock and makes its products sellable.
void seed_state(CoordinatorState& state, const std::vector<StockRow>& rows);

// Forgets every result but those of sales.
void retain_sale_results(CoordinatorState& state);

}  // namespace pos::coordinator
