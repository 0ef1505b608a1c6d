// How counters speak to each other, in a counter group and in the mesh alike.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string_view>

#include "base/debug_log.h"
#include "net/http_client.h"

namespace pos::coordinator {

// A POST to the host that the authority's certificate names.
net::HttpRequest counter_request(std::string_view authority_id, std::uint16_t port, std::string_view path,
                                 const std::string& token, const Json& body);

// The answer's value. Its refusal is thrown with the other counter's text, and as a SaleRefusal when it was
// one there. `fallback_text` stands in for a refusal without a text.
Json read_counter_response(const net::HttpResponse& response, const std::optional<ApiTrace>& trace,
                           std::string_view fallback_text);

// The server's half of that: adds "final": true to the refusal.
void mark_final_refusal(const std::exception& failure, Json& refusal);

}  // namespace pos::coordinator
