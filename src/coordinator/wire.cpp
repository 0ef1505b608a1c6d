/*
 * Builds the authenticated JSON POST that one counter sends another, and turns the reply back into
 * a value or an exception. The "final" flag carries the kind of a refusal across the wire:
 * mark_final_refusal sets it on the answering side, and read_counter_response reads it on the
 * asking side.
 */
#include "coordinator/wire.h"

#include <fmt/core.h>

#include "pricing/refusal.h"

namespace pos::coordinator {

net::HttpRequest counter_request(std::string_view authority_id, std::uint16_t port, std::string_view path,
                                 const std::string& token, const Json& body) {
  return {.method = "POST",
          .url = fmt::format("https://{}.local:{}{}", authority_id, port, path),
          .headers = {{"Authorization", "Bearer " + token}, {"Content-Type", "application/json"}},
          .body = body.dump()};
}

Json read_counter_response(const net::HttpResponse& response, const std::optional<ApiTrace>& trace,
                           std::string_view fallback_text) {
  Json answer = Json::parse(response.body);
  log_api_response(trace, response.status, answer);
  if (response.ok()) return answer;
  const auto text = answer["error"].as_string().value_or(std::string(fallback_text));
  // An answer without "final", or with another value than true, goes on to the plain Error below.
  pricing::refuse_unless(answer["final"] != Json(true), text);
  throw Error(text);
}

void mark_final_refusal(const std::exception& failure, Json& refusal) {
  if (dynamic_cast<const pricing::SaleRefusal*>(&failure) != nullptr) refusal.set("final", true);
}

}  // namespace pos::coordinator
