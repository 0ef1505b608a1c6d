/*
 * Turns a Request into one HTTP call and its reply into JSON, with transport, decoding and status
 * failures thrown as ApiError. The steps meet in send_and_read, which logs, exchanges, parses,
 * checks the status and then hands the body to the reader. The trace from the first log call goes
 * along to the later steps, which log under it.
 */
#include "api/request.h"

#include "base/debug_log.h"

namespace pos::api {
namespace {

constexpr int kNoContent = 204;

// Returns the error for the caller to throw. A 204 has no body to parse, so it reports "empty
// response" in place of the parser's own text.
ApiError unreadable_body(const std::optional<ApiTrace>& trace, int status, std::string_view cause) {
  log_api_error(trace, "response-json-decode");
  return ApiError::decode(status == kNoContent ? "empty response" : cause);
}

// Once the head has arrived the cloud has been reached, so a later failure is not a network error.
net::HttpResponse exchange(const net::HttpRequest& request, const std::optional<ApiTrace>& trace) {
  net::HttpResponse response;
  const auto on_head = [&](const net::HttpResponse& head) {
    response.status = head.status;
    log_api_headers(trace, head.status);
  };
  try {
    shared_http_client().stream(request, {on_head, [&](std::string_view piece) { response.body += piece; }});
  } catch (const Error& error) {
    // A status of 0 means that no head has arrived. A connection that breaks after a 200 head
    // therefore gives a decode error, and one that breaks before it a network error.
    if (response.status != 0) throw unreadable_body(trace, response.status, error.text());
    log_api_error(trace, "network");
    throw ApiError::network(error.text());
  }
  return response;
}

Json parse_body(const net::HttpResponse& response, const std::optional<ApiTrace>& trace) {
  try {
    return Json::parse(response.body);
  } catch (const JsonError& error) {
    throw unreadable_body(trace, response.status, error.text());
  }
}

}  // namespace

const net::HttpClient& shared_http_client() {
  static const auto* client = new net::HttpClient();  // never destroyed: workers use it until the very end
  return *client;
}

net::HttpRequest to_http_request(const AppState& state, const Request& request) {
  net::HttpRequest http{.method = std::string(request.method),
                        .url = api_url(state.api_base_url, request.path)};
  if (request.token) http.headers.emplace_back("Authorization", "Bearer " + std::string(*request.token));
  if (request.body) {
    http.headers.emplace_back("Content-Type", "application/json");
    http.body = request.body->dump();
  }
  return http;
}

void send_and_read(const AppState& state, const Request& request, const std::function<void(Json)>& read) {
  const Json no_body;
  const auto trace = log_api_request(request.method, request.path, request.body ? *request.body : no_body);
  const auto response = exchange(to_http_request(state, request), trace);
  auto body = parse_body(response, trace);
  log_api_response(trace, response.status, body);
  // The error for a failed status is built from the parsed body, so parsing has to come first.
  if (!response.ok()) throw ApiError::from_reply(response.status, body);
  // Only a JsonError is translated here; anything else that `read` throws reaches the caller as it
  // is.
  try {
    read(std::move(body));
  } catch (const JsonError& error) {
    log_api_error(trace, "response-shape-decode");
    throw ApiError::decode(error.text());
  }
}

Json send_json(const AppState& state, const Request& request) {
  Json reply;
  // Capturing `reply` by reference works because the reader runs before send_and_read returns.
  send_and_read(state, request, [&](Json body) { reply = std::move(body); });
  return reply;
}

bool cloud_answers(const AppState& state) {
  try {
    send_json(state, {"GET", "/merchant/auth/login"});
  } catch (const ApiError& error) {
    // A 401 or 404 counts as an answer; a 503 or a network error does not.
    return !error.is_network() && !(error.is_http() && error.status() >= 500);
  }
  return true;
}

}  // namespace pos::api
