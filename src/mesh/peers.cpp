/*
 * Finds the mesh's other counters by mDNS and posts JSON to them through clients pinned to the
 * mesh's certificate. Endpoints come from adverts and from earlier answers; one that answers is
 * remembered in memory and in the device settings, and is tried first next time. The mutex guards
 * the browser, the endpoints and the clients, but is not held while a request is under way, so a
 * slow peer does not block other callers. The stored endpoints are read once, by whichever of
 * announce and endpoints_of runs first.
 */
#include "mesh/peers.h"

#include <fmt/core.h>

#include <algorithm>

#include "base/bytes.h"
#include "base/debug_log.h"
#include "base/text.h"
#include "coordinator/wire.h"
#include "db/connection.h"
#include "db/device.h"
#include "net/certificate.h"

namespace pos::mesh {
namespace {

using namespace std::chrono_literals;

constexpr const char* kServiceType = "_brimvale-mesh._tcp.local.";
constexpr std::size_t kMaxAttempts = 4;
constexpr std::size_t kMaxClients = 32;
// Shared by all the attempts of one post, not granted to each.
constexpr std::chrono::milliseconds kTimeBudget = 9s;
constexpr std::string_view kStoredEndpointsKey = "mesh_peer_endpoints_v1";

std::string instance_name(const Config& config, std::uint64_t node) {
  return fmt::format("{}-{}", config.cluster_id, node);
}

// The node that an instance name of the mesh's form names.
// Judged for every advert heard, so it builds no text.
std::optional<std::uint64_t> node_named(std::string_view cluster, std::string_view instance) {
  // For the cluster "shop", "shop-12" gives 12, while "shop12", "shop-" and "shop-012" give
  // nothing. Refusing a leading zero leaves each node a single spelling, the one that
  // instance_name writes.
  if (!instance.starts_with(cluster) || !instance.substr(cluster.size()).starts_with('-'))
    return std::nullopt;
  const auto digits = instance.substr(cluster.size() + 1);
  if (digits.empty() || digits.front() == '0' || !is_ascii_digits(digits)) return std::nullopt;
  return parse_uint(digits);
}

// Anyone who heard a counter can copy its properties under other names, so the name and the node it claims
// must agree.
bool is_counter_of(const std::string& cluster, const net::Advert& advert) {
  const auto property = [&](const char* key) {
    const auto found = advert.properties.find(key);
    return found == advert.properties.end() ? std::string() : found->second;
  };
  const auto node = node_named(cluster, advert.instance);
  // Both sides of the last comparison are optional, and two empty ones are equal, so node must be
  // known to hold a value first.
  return property("cluster") == cluster && node && parse_uint(property("node")) == node;
}

}  // namespace

void Peers::announce(std::uint16_t port) {
  const std::lock_guard lock(mutex_);
  if (mdns_) return;
  try {
    const net::Announcement announcement{instance_name(config_, parse_node_id(config_.node_id)),
                                         port,
                                         {{"cluster", config_.cluster_id}, {"node", config_.node_id}}};
    // Those that answered in an earlier run count too: one that joined since is not yet in the roster that
    // this counter started with.
    if (!std::exchange(read_stored_, true)) read_stored_endpoints();
    // Filled before the browser is made, since its callbacks may ask from another thread as soon
    // as it exists.
    for (const auto& member : config_.nodes) known_->know(parse_node_id(member.id));
    for (const auto& [node, endpoint] : last_answered_) known_->know(node);
    // The callbacks hold copies of the cluster id and the shared pointer instead of this, so they
    // never need the mutex, which withdraw holds while it destroys the browser.
    const net::AdvertInterest interest{
        .is_sought_name =
            [cluster = config_.cluster_id, known = known_](std::string_view instance) {
              const auto node = node_named(cluster, instance);
              return node && known->may_hear(*node);
            },
        .is_known_name =
            [cluster = config_.cluster_id, known = known_](std::string_view instance) {
              const auto node = node_named(cluster, instance);
              return node && known->knows(*node);
            },
        .is_sought = [cluster = config_.cluster_id](
                         const net::Advert& advert) { return is_counter_of(cluster, advert); }};
    // If this throws, mdns_ stays empty, and so a later call tries again instead of returning
    // early.
    mdns_ = std::make_unique<net::Mdns>(kServiceType, announcement, interest);
  } catch (const Error& failure) {
    write_debug_entry("mesh.discovery.error", Json::object({{"error", failure.what()}}));
  }
}

void Peers::hear_of_roster(const std::vector<coordinator::Member>& members) {
  bool grew = false;
  // The compound assignment does not short-circuit, so every member is made known even after one
  // has proved new.
  for (const auto& member : members) grew |= known_->know(parse_node_id(member.id));
  if (grew) browse_afresh();
}

void Peers::browse_afresh() {
  // The mutex is not recursive, so a caller must not already hold it.
  const std::lock_guard lock(mutex_);
  if (mdns_) mdns_->browse_afresh();
}

void Peers::withdraw() {
  const std::lock_guard lock(mutex_);
  // The remembered endpoints stay, so post can still reach counters that answered before.
  mdns_.reset();
}

Json Peers::post(std::uint64_t node, std::string_view path, const Json& body) {
  const Stopwatch started;
  const auto trace = log_api_request("LAN POST", path, body);
  // Thrown as it stands when no endpoint is known or no attempt could start; otherwise the latest
  // transport failure replaces it.
  std::string failure = "Another billing counter is reconnecting; retry shortly";
  for (const auto& endpoint : endpoints_of(node, kMaxAttempts)) {
    auto request =
        coordinator::counter_request(config_.cluster_id, endpoint.port, path, config_.credential, body);
    // What is left of the budget: if the first attempt took 3.5 s, the second gets 5.5 s. At zero
    // or below the loop ends.
    request.timeout = kTimeBudget - std::chrono::milliseconds(started.elapsed_ms());
    request.stop = stop_;
    if (request.timeout <= 0ms || stop_.stop_requested()) break;
    try {
      const auto response = client_for(endpoint.address)->send(request);
      // Done before the response is read, because reading may throw on a rejection, and even a
      // rejection proves the endpoint.
      remember(node, endpoint);
      heard_.heard(node);
      return coordinator::read_counter_response(response, trace, "Counter rejected request");
    } catch (const net::TransportError& error) {
      // Only a transport failure moves on to the next endpoint; any other error leaves post at
      // once.
      log_api_error(trace, "lan-network");
      failure = fmt::format("Counter connection unavailable: {}", error.text());
    }
  }
  throw Error(failure);
}

// Anyone can advertise, so the endpoint that last proved itself comes first, then those of the node's own
// advert.
std::vector<Peers::Endpoint> Peers::endpoints_of(std::uint64_t node, std::size_t most) {
  const std::lock_guard lock(mutex_);
  // Lets a post made before announce, or without it, use the endpoints of an earlier run.
  if (!std::exchange(read_stored_, true)) read_stored_endpoints();
  std::vector<Endpoint> endpoints;
  if (const auto known = last_answered_.find(node); known != last_answered_.end())
    endpoints.push_back(known->second);
  const auto name = instance_name(config_, node);
  for (const auto& advert : mdns_ ? mdns_->adverts_named(name) : std::vector<net::Advert>()) {
    if (!is_counter_of(config_.cluster_id, advert)) continue;
    for (const auto& address : advert.addresses) {
      const Endpoint endpoint{address, advert.port};
      // An advert often repeats the remembered endpoint, which must not use up a second attempt.
      // With most at 4 and one remembered, at most three advertised ones are added.
      if (endpoints.size() < most && std::ranges::count(endpoints, endpoint) == 0)
        endpoints.push_back(endpoint);
    }
  }
  return endpoints;
}

bool Peers::may_have_sent(std::uint64_t node, std::string_view address) {
  // Only a holder of the mesh's credential is asked this, so its adverts are worth looking at always.
  if (known_->know(node)) browse_afresh();
  // Uncapped, since an address left out here would get a genuine message disbelieved. Only the
  // address is compared, as a sender's outgoing port is not its server's port. Browsing afresh
  // does not wait for adverts, so the first message from a new counter may be turned away and a
  // later one believed.
  const auto known = endpoints_of(node, SIZE_MAX);
  return std::ranges::any_of(known, [&](const Endpoint& endpoint) { return endpoint.address == address; });
}

std::set<std::uint64_t> Peers::advertised_counters() {
  const std::lock_guard lock(mutex_);
  std::set<std::uint64_t> nodes;
  for (const auto& advert : mdns_ ? mdns_->adverts() : std::vector<net::Advert>()) {
    const auto node = node_named(config_.cluster_id, advert.instance);
    // This counter's own advert can come back to it, so it is left out.
    if (node && *node != parse_node_id(config_.node_id) && is_counter_of(config_.cluster_id, advert))
      nodes.insert(*node);
  }
  return nodes;
}

std::shared_ptr<net::HttpClient> Peers::client_for(const std::string& address) {
  const std::lock_guard lock(mutex_);
  if (const auto known = clients_.find(address); known != clients_.end()) return known->second;
  // Empties the whole cache instead of choosing a client to drop. A request under way keeps its
  // client alive through its own shared pointer.
  if (clients_.size() >= kMaxClients) clients_.clear();
  net::check_certificate(config_.certificate);
  // A client is pinned to an address as well as to the certificate, which is why the cache is
  // keyed by address and not by node.
  return clients_[address] = std::make_shared<net::HttpClient>(net::HttpClientOptions{
             .connect_timeout = 500ms, .peer = net::PinnedPeer{config_.certificate, address}});
}

void Peers::remember(std::uint64_t node, const Endpoint& endpoint) {
  const std::lock_guard lock(mutex_);
  // Most posts reach the same endpoint as before, and returning here spares a database write for
  // each of them.
  if (const auto known = last_answered_.find(node);
      known != last_answered_.end() && known->second == endpoint)
    return;
  last_answered_[node] = endpoint;
  known_->know(node);
  store_endpoints();
}

// Only endpoints that presented the mesh's certificate are stored, so a stored one is as good as one heard in
// this run. A failure to read or store them costs only the wait for the adverts.
void Peers::read_stored_endpoints() {
  try {
    auto db = db::open_db(app_.db_path);
    const Json stored = Json::try_parse(db::read_device_setting(db, kStoredEndpointsKey).value_or(""));
    // Endpoints saved under another cluster or certificate are ignored, since they were proved for
    // a different mesh.
    if (stored["cluster"] != config_.cluster_id || stored["certificate"] != sha256_hex(config_.certificate))
      return;
    for (const auto& entry : stored["endpoints"].items()) {
      const auto node = parse_uint(entry["node"].text());
      const auto port = parse_uint(entry["port"].text());
      const auto address = entry["address"].as_string();
      // A bad entry is skipped and the rest are kept. The range check must come before the cast to
      // 16 bits, where 65536 would turn into 0.
      if (!node || !port || *port == 0 || *port > 65535 || !address) continue;
      // Does not overwrite, so an endpoint already in the map wins over a stored one.
      last_answered_.try_emplace(*node, Endpoint{*address, static_cast<std::uint16_t>(*port)});
    }
  } catch (const Error&) {
  }
}

void Peers::store_endpoints() const {
  auto endpoints = Json::array();
  for (const auto& [node, endpoint] : last_answered_) {
    // Node and port are written as text, the form that read_stored_endpoints parses. The whole
    // list is stored anew under one key each time.
    endpoints.push_back(Json::object({{"node", std::to_string(node)},
                                      {"address", endpoint.address},
                                      {"port", std::to_string(endpoint.port)}}));
  }
  try {
    auto db = db::open_db(app_.db_path);
    const auto stored = Json::object({{"cluster", config_.cluster_id},
                                      {"certificate", sha256_hex(config_.certificate)},
                                      {"endpoints", std::move(endpoints)}});
    db::write_device_setting(db, kStoredEndpointsKey, stored.dump());
  } catch (const Error&) {
  }
}

}  // namespace pos::mesh
