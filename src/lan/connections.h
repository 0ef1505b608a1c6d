// What a counter keeps between its requests to the coordinator.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "db/app_state.h"
#include "net/http_client.h"

namespace pos::lan {

struct Endpoint {
  std::string address;
  std::uint16_t port = 0;

  bool operator==(const Endpoint&) const = default;
};

// The client for one address, trusting the certificate alone. It is kept, with its open connection, for the
// next request there. Any thread may call it.
std::shared_ptr<const net::HttpClient> coordinator_client(const std::string& certificate,
                                                          const std::string& address);

// The endpoint that last presented the certificate. Anyone can advertise the coordinator, so this one is kept
// whatever the network says, until another endpoint presents the certificate; it is kept in the counter's
// database too, for its next start. Neither call fails.
std::optional<Endpoint> last_proven_endpoint(const AppState& app, const std::string& certificate);
void remember_proven_endpoint(const AppState& app, const std::string& certificate, const Endpoint& endpoint);

}  // namespace pos::lan
