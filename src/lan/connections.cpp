#include "lan/connections.h"

#include <map>
#include <mutex>
#include <utility>

#include "base/bytes.h"
#include "base/text.h"
#include "db/connection.h"
#include "db/device.h"
#include "net/certificate.h"

namespace pos::lan {
namespace {

using namespace std::chrono_literals;

// A counter has one coordinator; a few more cover a new pairing and the addresses of one PC.
constexpr std::size_t kMaxClients = 8;

struct Kept {
  std::mutex mutex;
  std::map<std::pair<std::string, std::string>, std::shared_ptr<const net::HttpClient>> clients;
  std::map<std::string, Endpoint> proven;  // by certificate
};

Kept& kept() {
  static auto* const kept = new Kept;  // never destroyed: requests may run while the process ends
  return *kept;
}

// One endpoint is stored, that of the certificate that last answered; the certificate by its digest.
constexpr std::string_view kStoredEndpointKey = "lan_coordinator_endpoint_v1";

std::optional<Endpoint> read_stored_endpoint(const AppState& app, const std::string& certificate) {
  try {
    auto db = db::open_db(app.db_path);
    const Json stored = Json::try_parse(db::read_device_setting(db, kStoredEndpointKey).value_or(""));
    const auto address = stored["address"].as_string();
    const auto port = parse_uint(stored["port"].text());
    if (stored["certificate"] != sha256_hex(certificate) || !address || !port || *port == 0 || *port > 65535)
      return std::nullopt;
    return Endpoint{*address, static_cast<std::uint16_t>(*port)};
  } catch (const Error&) {
    return std::nullopt;  // the advert still says where to knock
  }
}

void store_endpoint(const AppState& app, const std::string& certificate, const Endpoint& endpoint) {
  try {
    auto db = db::open_db(app.db_path);
    const auto stored = Json::object({{"certificate", sha256_hex(certificate)},
                                      {"address", endpoint.address},
                                      {"port", std::to_string(endpoint.port)}});
    db::write_device_setting(db, kStoredEndpointKey, stored.dump());
  } catch (const Error&) {
    // Kept in memory all the same; the next answer from another endpoint tries again.
  }
}

}  // namespace

std::shared_ptr<const net::HttpClient> coordinator_client(const std::string& certificate,
                                                          const std::string& address) {
  const std::lock_guard lock(kept().mutex);
  auto& clients = kept().clients;
  const auto key = std::pair(certificate, address);
  if (const auto known = clients.find(key); known != clients.end()) return known->second;
  net::check_certificate(certificate);
  if (clients.size() >= kMaxClients) clients.clear();
  return clients[key] = std::make_shared<const net::HttpClient>(net::HttpClientOptions{
             .connect_timeout = 2s, .timeout = 5s, .peer = net::PinnedPeer{certificate, address}});
}

std::optional<Endpoint> last_proven_endpoint(const AppState& app, const std::string& certificate) {
  {
    const std::lock_guard lock(kept().mutex);
    const auto known = kept().proven.find(certificate);
    if (known != kept().proven.end()) return known->second;
  }
  auto stored = read_stored_endpoint(app, certificate);
  if (stored) {
    const std::lock_guard lock(kept().mutex);
    kept().proven.try_emplace(certificate, *stored);
  }
  return stored;
}

void remember_proven_endpoint(const AppState& app, const std::string& certificate, const Endpoint& endpoint) {
  {
    const std::lock_guard lock(kept().mutex);
    auto& proven = kept().proven;
    if (const auto known = proven.find(certificate); known != proven.end() && known->second == endpoint)
      return;
    if (proven.size() >= kMaxClients) proven.clear();
    proven[certificate] = endpoint;
  }
  store_endpoint(app, certificate, endpoint);
}

}  // namespace pos::lan
