// The outbox of events that could not be sent when they happened.
#pragma once

#include "sync/session.h"

namespace pos::sync {

// Sends the oldest events and counts their outcomes into `result`. One that fails is taken again by every
// later run. Refused events do not count towards a run's limit, or enough of them would shut out all others.
// Only a refused renewal of the token ends the run.
void push_outbox_events(SyncSession& session, SyncRunResult& result);

// Earlier versions queued the opening and closing of registers here; those now travel as cashier activity.
void retire_legacy_register_events(db::Connection& db);

// The register whose name begins like the wanted one, else the first; null when there is none.
Json choose_register(const Json::Array& registers, std::string_view wanted_name);

}  // namespace pos::sync
