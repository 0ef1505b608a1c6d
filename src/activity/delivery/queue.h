// The events that the cloud has not acknowledged yet.
#pragma once

#include "activity/event_log.h"

namespace pos::activity {

struct PendingEvent {
  std::int64_t position = 0;  // in the log
  std::string event_id;
  std::string session_id;
  SessionOwner owner;
  std::int64_t sequence = 0;
};

// Those of one delivery kind, oldest first.
std::vector<PendingEvent> pending_events(db::Connection& db, std::string_view delivery_kind);

// The stored event; fails with `invalid` when it is not JSON.
Json load_event(db::Connection& db, const PendingEvent& pending, std::string_view invalid);

bool has_pending_normal_events(db::Connection& db, std::string_view session_id);

// By name, the cashiers whose saved activity waits for them to sign in again on this counter.
std::vector<std::string> cashiers_to_sign_in(db::Connection& db);

// Whether the session began with a hand-over that the cloud has not confirmed.
bool waits_for_bridge(db::Connection& db, std::string_view session_id);

}  // namespace pos::activity
