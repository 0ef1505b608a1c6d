// An owner's word that the sales that this counter's books lacked have been dealt with.
#pragma once

#include "db/app_state.h"

namespace pos::sync {

// Only an owner may say so; the notice then leaves the sync status, and the audit keeps what it said.
void mark_books_gap_dealt_with(const AppState& state);

}  // namespace pos::sync
