#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/json.h"
#include "net/certificate.h"

namespace pos::net {

struct RequestHead {
  std::string path;                         // as received, query included
  std::vector<std::string> authorizations;  // the values of its Authorization headers, in order
  std::string remote_address;               // the sender's IP address
};

// What one counter offers the others. Every request is a POST of a declared length without an Origin
// header, and is answered 200 with a JSON value, or 409 with {"error": text} when a function throws.
struct JsonService {
  std::string invalid_request_text;  // the refusal of any other kind of request
  std::string too_large_text;        // the refusal of a declared length above the limit
  std::uint64_t max_body_bytes = 0;
  std::size_t max_json_values = SIZE_MAX;  // what a body may make the parser hold
  std::size_t handler_threads = 4;
  std::chrono::milliseconds stall_timeout{10'000};  // for a handshake, a head, a body or an answer

  // Optional; runs before the body is read. A request that it refuses is answered and its connection closed.
  std::function<void(const RequestHead&)> admit{};
  std::function<Json(const RequestHead&, const Json& body)> handle{};
  std::function<void(const std::exception&, Json& refusal)>
      annotate{};  // optional; adds members to a refusal
};

// An HTTPS server on a port that the system chooses. A few threads of its own do all the waiting on sockets
// and the handshakes, so idle or slow peers never hold a handler thread, and one handshake never waits for
// all the others. Destroying it waits for the handlers in progress.
class JsonServer {
 public:
  JsonServer(const TlsIdentity& identity, JsonService service);
  ~JsonServer();

  std::uint16_t port() const;

 private:
  class Listener;
  std::unique_ptr<Listener> listener_;
};

}  // namespace pos::net
