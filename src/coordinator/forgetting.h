// How the replicated state forgets sales that the cloud has booked, so that it stays the same size however
// long the shop trades.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "coordinator/state.h"

namespace pos::coordinator {

// Acknowledged sales kept, so that a counter whose reply was lost is still answered when it retries. Every
// counter must forget alike, so this is never a setting of the installed program.
inline constexpr std::size_t kKeptAcknowledgedSales = 2000;

std::size_t kept_acknowledged_sales();

// A request lives for seconds, while a sale is forgotten only after this many later acknowledgements. A
// forgotten sale's id is remembered for five windows more, so that a late copy of it is known for what it is.
std::size_t remembered_forgotten_sales();

// For the development tool and tests only; every counter of a shop must use the same.
void set_kept_acknowledged_sales(std::size_t count);

// Under the sale prefix, so that every version keeps it through restarts and snapshots; with a tab, which no
// request id can hold, so that no sale takes it and no Ack removes it.
std::string forgetting_announcement_id(std::uint64_t node);

// The key alone counts: a counter of the version before, which cannot read the command, stores an error
// there.
bool has_announced_forgetting(const CoordinatorState& state, std::uint64_t node);

// Only while every voter of the log forgets do all counters whose answers anybody receives decide alike.
bool is_forgetting_on(const CoordinatorState& state, const std::set<std::uint64_t>& voters);

// Drops the requests and outbox rows of acknowledged sales beyond the newest `kept_acknowledged_sales()`, in
// the order in which they were confirmed, and remembers their ids. A sale that still claims units takes them
// out of the stock rows that it claimed them from, so they count against the stock until a refresh brings the
// cloud's figures, which include it. The stored answer to a retry of a sale goes once its id is no longer
// remembered.
void forget_acknowledged_sales(CoordinatorState& state);

// Whether the cloud booked this sale and the state has forgotten it since. A copy of it that comes late must
// claim nothing: nobody would acknowledge it again.
bool was_forgotten(CoordinatorState& state, std::string_view request_id);

// Whether this is a late copy of a forgotten sale. Another sale under its id, or the id from another
// counter, is an IdempotencyConflict: it is not that sale, and answering it as that sale would sell it
// without stock. An id that the version before forgot is taken for a copy, as that version took it.
bool is_copy_of_forgotten_sale(CoordinatorState& state, const Principal& principal,
                               std::string_view request_id, std::string_view input_hash);

// A copy restored from a snapshot that the version before wrote kept every sale. If the voters forgot by
// then, no forgetting now can make it equal to theirs: what they forgot, and in which order, depended on what
// they held at the time. Otherwise nobody had forgotten anything that it kept, and it is as good as theirs.
void judge_a_copy_of_the_version_before(CoordinatorState& state, const std::set<std::uint64_t>& voters);

}  // namespace pos::coordinator
