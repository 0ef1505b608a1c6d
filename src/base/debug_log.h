// The log behind the page's debug panel: off until asked for, in memory only, and always redacted.
#pragma once

#include "base/json.h"
#include "base/time.h"

namespace pos {

// Switching it off also empties it.
void configure_debug_log(bool enabled);
bool debug_log_enabled();

// Takes out every {event, detail} entry, oldest first.
Json::Array drain_debug_log();

void write_debug_entry(std::string_view event, const Json& detail);

struct ApiTrace {
  std::uint64_t id = 0;
  Stopwatch started;
};

// A request that starts while the log is off has no trace, and the calls after it write nothing.
std::optional<ApiTrace> log_api_request(std::string_view method, std::string_view path, const Json& body);
void log_api_headers(const std::optional<ApiTrace>& trace, int status);
void log_api_response(const std::optional<ApiTrace>& trace, int status, const Json& body);
void log_api_error(const std::optional<ApiTrace>& trace, std::string_view kind);

}  // namespace pos
