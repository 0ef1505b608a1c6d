// Sales and refunds that the cloud must confirm exactly as the counter recorded them.
#pragma once

#include "sync/push/mutation_rows.h"

namespace pos::sync {

// Whether the payload names a cashier activity session, a pharmacy or batches.
bool is_financial_mutation(const SyncMutationRow& row);

// Sends it as the cashier who made it, and verifies the answer; a difference makes it a conflict.
Outcome commit_financial_mutation(SyncSession& session, const SyncMutationRow& row);

}  // namespace pos::sync
