// What counters may read of the replicated state.
#pragma once

#include <string>
#include <vector>

#include "coordinator/state.h"

namespace pos::coordinator {

// The stock list is by far the largest member, and most readers do not need it.
enum class WithStock : bool { kNo, kYes };

// {conflicts, initialized, outbox, stock, version}. The outbox lists the 20 oldest sales that wait for the
// cloud and have no conflict, each as [request id, sale text]. A sale that was set aside counts nowhere.
Json summarize_coordinator_state(CoordinatorState& state, WithStock with_stock = WithStock::kYes);

// Refuses more than 200.
void check_receipt_lookups(const std::vector<std::string>& receipts);

// The summary, with "acknowledged" (the cloud's ids) and "receiptConflicts" (texts) by request id.
Json read_receipt_states(CoordinatorState& state, const std::vector<std::string>& receipts,
                         WithStock with_stock = WithStock::kYes);

}  // namespace pos::coordinator
