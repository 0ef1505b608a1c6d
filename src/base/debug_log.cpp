#include "base/debug_log.h"

#include <atomic>
#include <mutex>

#include "base/redaction.h"
#include "base/text.h"

namespace pos {
namespace {

constexpr std::size_t kMaxEntries = 200;
constexpr std::size_t kMaxDetailBytes = 8000;
constexpr std::size_t kPreviewChars = 6000;

std::atomic<bool> debug_enabled = false;
std::atomic<std::uint64_t> api_request_counter = 1;
std::mutex debug_log_mutex;
Json::Array debug_log;

Json bounded(Json detail) {
  const auto text = detail.dump();
  if (text.size() <= kMaxDetailBytes) return detail;
  return Json::object({{"id", detail["id"]},
                       {"httpStatus", detail["httpStatus"]},
                       {"durationMs", detail["durationMs"]},
                       {"summary", "Large payload omitted"},
                       {"boundedPreview", first_chars(text, kPreviewChars)}});
}

Json progress_of(const ApiTrace& trace) {
  return Json::object({{"id", trace.id}, {"durationMs", trace.started.elapsed_ms()}});
}

}  // namespace

void configure_debug_log(bool enabled) {
  const std::lock_guard lock(debug_log_mutex);
  debug_enabled = enabled;
  if (!enabled) debug_log.clear();
}

bool debug_log_enabled() {
  return debug_enabled;
}

Json::Array drain_debug_log() {
  const std::lock_guard lock(debug_log_mutex);
  return std::exchange(debug_log, {});
}

void write_debug_entry(std::string_view event, const Json& detail) {
  if (!debug_enabled) return;
  auto stored = bounded(redact_json(detail));
  if (stored.is_object()) stored.set("recordedAt", rfc3339(now()));
  auto entry = Json::object({{"event", event}, {"detail", std::move(stored)}});

  const std::lock_guard lock(debug_log_mutex);
  if (!debug_enabled) return;
  if (debug_log.size() == kMaxEntries) debug_log.erase(debug_log.begin());
  debug_log.push_back(std::move(entry));
}

std::optional<ApiTrace> log_api_request(std::string_view method, std::string_view path, const Json& body) {
  if (!debug_enabled) return std::nullopt;
  const ApiTrace trace{.id = api_request_counter++};
  const auto without_query = path.substr(0, path.find('?'));
  write_debug_entry(
      "api.request",
      Json::object({{"id", trace.id}, {"method", method}, {"path", without_query}, {"body", body}}));
  return trace;
}

void log_api_headers(const std::optional<ApiTrace>& trace, int status) {
  if (trace) write_debug_entry("api.headers", progress_of(*trace).set("httpStatus", status));
}

void log_api_response(const std::optional<ApiTrace>& trace, int status, const Json& body) {
  if (trace)
    write_debug_entry("api.response", progress_of(*trace).set("httpStatus", status).set("body", body));
}

void log_api_error(const std::optional<ApiTrace>& trace, std::string_view kind) {
  if (trace) write_debug_entry("api.error", progress_of(*trace).set("kind", kind));
}

}  // namespace pos
