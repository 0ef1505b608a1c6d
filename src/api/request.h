// The one way to the merchant's cloud. A call sends one request, never retries, and fails with ApiError.
// Paths begin with "/"; their variable parts are the caller's to encode with `percent_encode_bytes`.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "api/api_error.h"
#include "api/url.h"
#include "base/record.h"
#include "db/app_state.h"
#include "net/http_client.h"

namespace pos::api {

using Token = std::optional<std::string_view>;

struct Request {
  std::string_view method;
  std::string_view path;
  Token token{};
  const Json* body = nullptr;
};

// The answer of a request that succeeded.
Json send_json(const AppState& state, const Request& request);

// Hands that answer to `read`; a JsonError from it is the failure of the request.
void send_and_read(const AppState& state, const Request& request, const std::function<void(Json)>& read);

template <class Reply>
Reply send_for_record(const AppState& state, const Request& request) {
  Reply reply;
  send_and_read(state, request, [&](const Json& body) { reply = from_json<Reply>(body); });
  return reply;
}

template <class Reply = Json>
Reply get_json(const AppState& state, std::string_view path, std::string_view token) {
  return send_for_record<Reply>(state, {"GET", path, token});
}

template <class Reply = Json>
Reply post_json(const AppState& state, std::string_view path, Token token, const Json& body) {
  return send_for_record<Reply>(state, {"POST", path, token, &body});
}

inline Json patch_json(const AppState& state, std::string_view path, std::string_view token,
                       const Json& body) {
  return send_json(state, {"PATCH", path, token, &body});
}

// Whether the cloud answers as a sign-in needs it to: a refusal is an answer, a failure of its own is none.
bool cloud_answers(const AppState& state);

// For callers that judge the status and the body themselves; what they send is not in the debug log.
const net::HttpClient& shared_http_client();
net::HttpRequest to_http_request(const AppState& state, const Request& request);

}  // namespace pos::api
