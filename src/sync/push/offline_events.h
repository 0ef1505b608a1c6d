// The cloud's older channel: an event is posted, and then the cloud is asked to process what it holds.
#pragma once

#include "db/app_state.h"

namespace pos::sync {

inline constexpr std::string_view kOfflineEventsPath = "/merchant/pos/offline-events";
inline constexpr std::string_view kOfflineEventsSyncPath = "/merchant/pos/offline-events/sync";

// Returns the verdicts on the events that were processed.
Json trigger_offline_event_sync(const AppState& state, std::string_view token);

// The first of a reply's "results" that has this id under `key`; null when none has.
Json find_verdict(const Json& reply, std::string_view key, const std::string& id);

}  // namespace pos::sync
