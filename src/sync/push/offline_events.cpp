/*
 * Asks the cloud, with an empty body, to process held events, and picks one id's verdict from such
 * a reply by linear search.
 */
#include "sync/push/offline_events.h"

#include "api/request.h"

namespace pos::sync {

Json trigger_offline_event_sync(const AppState& state, std::string_view token) {
  return api::post_json(state, kOfflineEventsSyncPath, token, Json::object());
}

Json find_verdict(const Json& reply, std::string_view key, const std::string& id) {
  for (const auto& verdict : reply["results"].items()) {
    if (verdict[key] == id) return verdict;
  }
  return {};
}

}  // namespace pos::sync
