#include "lan/discovery.h"

#include "base/bytes.h"
#include "net/interfaces.h"

namespace pos::lan {
namespace {

constexpr const char* kServiceType = "_brimvale-pos._tcp.local.";
constexpr std::size_t kMaxAdverts = 8;

// Names the shop without telling the network which it is.
std::string scope_digest(const coordinator::Scope& scope) {
  return sha256_hex(scope.merchant_id + ":" + scope.store_id);
}

const net::Mdns& start_lan_discovery() {
  static const auto* const browser =
      new net::Mdns(kServiceType);  // a failure is tried again by the next call
  return *browser;
}

}  // namespace

std::unique_ptr<net::Mdns> announce_coordinator(const coordinator::Scope& scope, std::uint16_t port) {
  const net::Announcement announcement{
      scope.authority_id, port, {{"authority", scope.authority_id}, {"scope", scope_digest(scope)}}};
  return std::make_unique<net::Mdns>(kServiceType, announcement);
}

std::vector<net::Advert> find_coordinator_adverts(const coordinator::Scope& scope) {
  std::vector<net::Advert> matches;
  for (auto& advert : start_lan_discovery().adverts()) {
    if (advert.properties["authority"] != scope.authority_id ||
        advert.properties["scope"] != scope_digest(scope))
      continue;
    std::erase_if(advert.addresses,
                  [](const std::string& address) { return !net::is_local_network_address(address); });
    // Whatever else is advertised, the coordinator's own name is tried, and first.
    matches.insert(advert.instance == scope.authority_id ? matches.begin() : matches.end(), advert);
  }
  if (matches.size() > kMaxAdverts) matches.resize(kMaxAdverts);
  return matches;
}

}  // namespace pos::lan
