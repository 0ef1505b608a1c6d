#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace pos::net {

// A request that got no complete answer. The text is the transport's own.
class TransportError : public Error {
 public:
  TransportError(const std::string& text, bool may_have_been_delivered)
      : Error(text), may_have_been_delivered_(may_have_been_delivered) {}

  // False only when the server certainly never saw the request.
  bool may_have_been_delivered() const { return may_have_been_delivered_; }

 private:
  bool may_have_been_delivered_;
};

// An answer longer than the client's `max_body_bytes`.
class BodyTooLarge : public TransportError {
 public:
  BodyTooLarge() : TransportError("the answer is too large", true) {}
};

struct HttpRequest {
  std::string method = "GET";
  std::string url{};
  std::vector<std::pair<std::string, std::string>> headers{};
  std::optional<std::string> body{};
  std::optional<std::chrono::milliseconds> timeout{};  // in place of the client's
  std::stop_token stop{};                              // gives the request up within about a second
};

struct HttpResponse {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::optional<std::uint64_t> content_length;
  std::string body;

  bool ok() const { return status >= 200 && status <= 299; }
};

// Receives an answer piece by piece. An exception from either function ends the transfer and reaches the
// caller unchanged.
struct ResponseSink {
  std::function<void(const HttpResponse&)> on_head;  // once, before any of the body
  std::function<void(std::string_view)> on_body;
};

// A server that is trusted by one certificate alone and reached at a known address, whatever its name.
struct PinnedPeer {
  std::string certificate_pem;
  std::string address;
};

struct HttpClientOptions {
  std::chrono::milliseconds connect_timeout{4000};
  std::chrono::milliseconds timeout{8000};  // from connecting until the body's end
  bool follow_redirects = true;
  std::optional<std::uint64_t> max_body_bytes{};  // of an answer read by `send`
  std::optional<PinnedPeer> peer{};               // no other root, no proxy and no redirect
};

// A blocking HTTP(S) client that any number of threads may share. It keeps connections open between
// requests and trusts the system's roots, or those of SSL_CERT_FILE alone.
class HttpClient {
 public:
  explicit HttpClient(HttpClientOptions options = {});
  ~HttpClient();

  // Returns the answer of any status, or throws TransportError. Only a GET is ever sent a second time.
  HttpResponse send(const HttpRequest& request) const;

  // Like `send`, but hands the answer to `sink` as it arrives.
  void stream(const HttpRequest& request, const ResponseSink& sink) const;

 private:
  class HandlePool;

  HttpClientOptions options_;
  std::unique_ptr<HandlePool> pool_;
};

}  // namespace pos::net
