#include "lan/discovery.h"

#include <mutex>

#include "base/bytes.h"
#include "net/interfaces.h"

namespace pos::lan {
namespace {

constexpr const char* kServiceType = "_brimvale-pos._tcp.local.";

// Names the shop without telling the network which it is.
std::string scope_digest(const coordinator::Scope& scope) {
  return sha256_hex(scope.merchant_id + ":" + scope.store_id);
}

// Anyone who heard the coordinator can copy its properties under other names, so only its own name counts.
bool is_coordinator_of(const net::Advert& advert, const coordinator::Scope& scope) {
  const auto property = [&](const char* key) {
    const auto found = advert.properties.find(key);
    return found == advert.properties.end() ? std::string() : found->second;
  };
  return advert.instance == scope.authority_id && property("authority") == scope.authority_id &&
         property("scope") == scope_digest(scope);
}

// One browser, for the shop of the latest call: what another shop advertises takes none of its room.
std::vector<net::Advert> browse(const coordinator::Scope& scope) {
  struct Browser {
    std::mutex mutex;
    coordinator::Scope scope;
    std::unique_ptr<net::Mdns> mdns;
  };
  static auto* const browser = new Browser;  // never destroyed: it ends with the process
  const std::lock_guard lock(browser->mutex);
  if (!browser->mdns || browser->scope != scope) {
    browser->mdns.reset();
    const net::AdvertInterest interest{
        .is_sought_name = [id = scope.authority_id](std::string_view instance) { return instance == id; },
        .is_sought = [scope](const net::Advert& advert) { return is_coordinator_of(advert, scope); }};
    browser->mdns = std::make_unique<net::Mdns>(kServiceType, std::nullopt,
                                                interest);  // a failure is tried again by the next call
    browser->scope = scope;
  }
  return browser->mdns->adverts();
}

}  // namespace

std::unique_ptr<net::Mdns> announce_coordinator(const coordinator::Scope& scope, std::uint16_t port) {
  const net::Announcement announcement{
      scope.authority_id, port, {{"authority", scope.authority_id}, {"scope", scope_digest(scope)}}};
  return std::make_unique<net::Mdns>(kServiceType, announcement, std::nullopt);
}

std::vector<net::Advert> find_coordinator_adverts(const coordinator::Scope& scope) {
  std::vector<net::Advert> matches;
  for (auto& advert : browse(scope)) {
    if (!is_coordinator_of(advert, scope)) continue;
    std::erase_if(advert.addresses,
                  [](const std::string& address) { return !net::is_local_network_address(address); });
    matches.push_back(std::move(advert));
  }
  return matches;
}

}  // namespace pos::lan
