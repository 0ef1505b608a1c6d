#include "lan/connections.h"

#include <map>
#include <mutex>
#include <utility>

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

std::optional<Endpoint> last_proven_endpoint(const std::string& certificate) {
  const std::lock_guard lock(kept().mutex);
  const auto known = kept().proven.find(certificate);
  return known == kept().proven.end() ? std::nullopt : std::optional(known->second);
}

void remember_proven_endpoint(const std::string& certificate, const Endpoint& endpoint) {
  const std::lock_guard lock(kept().mutex);
  if (kept().proven.size() >= kMaxClients) kept().proven.clear();
  kept().proven[certificate] = endpoint;
}

}  // namespace pos::lan
