#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "db/app_state.h"
#include "mesh/config.h"
#include "mesh/contacts.h"
#include "mesh/known_counters.h"
#include "net/http_client.h"
#include "net/mdns.h"

namespace pos::mesh {

// Finds the other counters of the mesh by mDNS and posts to them. Any thread may call it.
class Peers {
 public:
  // The endpoints that last answered for each counter are kept in the counter's database too, for its next
  // start.
  Peers(const AppState& app, Config config, std::stop_token stop, HeardCounters& heard)
      : app_(app), config_(std::move(config)), stop_(std::move(stop)), heard_(heard) {}

  // Announces this counter's server and starts browsing, unless that is already so. A failure is only
  // logged, since a counter can sell without its peers; call it again to retry.
  void announce(std::uint16_t port);
  void withdraw();

  // The peer's answer, which counts as hearing from it whatever it says. Only a holder of the mesh's
  // certificate is ever sent the credential.
  Json post(std::uint64_t node, std::string_view path, const Json& body);

  // Whether a message from that address may be the counter's. Counters share one credential, so where a
  // message comes from is what tells them apart: it must be an address that the counter's advert gave, or
  // that answered for it. A counter whose address is not known yet is not believed. The check holds off
  // only those without the credential: a holder can advertise any address under any node.
  bool may_have_sent(std::uint64_t node, std::string_view address);

  // The other counters of the mesh whose adverts are heard now.
  std::set<std::uint64_t> advertised_counters();

  // The shop's roster as the cloud tells it: the adverts of the counters it names are looked at always, and
  // one new to this counter is heard at once.
  void hear_of_roster(const std::vector<coordinator::Member>& members);

 private:
  struct Endpoint {
    std::string address;
    std::uint16_t port = 0;

    bool operator==(const Endpoint&) const = default;
  };

  std::vector<Endpoint> endpoints_of(std::uint64_t node, std::size_t most);
  void browse_afresh();
  std::shared_ptr<net::HttpClient> client_for(const std::string& address);
  void remember(std::uint64_t node, const Endpoint& endpoint);
  void read_stored_endpoints();  // under the mutex
  void store_endpoints() const;  // under the mutex

  const AppState& app_;
  const Config config_;
  const std::stop_token stop_;
  HeardCounters& heard_;
  // Shared with the browsing, which asks from its own thread.
  const std::shared_ptr<KnownCounters> known_ = std::make_shared<KnownCounters>();
  std::mutex mutex_;
  std::unique_ptr<net::Mdns> mdns_;
  std::map<std::uint64_t, Endpoint> last_answered_;
  bool read_stored_ = false;
  std::map<std::string, std::shared_ptr<net::HttpClient>> clients_;  // by address
};

}  // namespace pos::mesh
