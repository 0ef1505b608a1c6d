#include "net/mdns_browser.h"

#include <avahi-common/error.h>

#include <algorithm>
#include <array>

#include "base/error.h"

namespace pos::net {
namespace {

// Bounds what a flood of adverts can cost.
constexpr std::size_t kMaxSightings = 1024;

std::map<std::string, std::string> read_properties(AvahiStringList* txt) {
  std::map<std::string, std::string> properties;
  for (; txt != nullptr; txt = avahi_string_list_get_next(txt)) {
    const std::string pair(reinterpret_cast<const char*>(avahi_string_list_get_text(txt)),
                           avahi_string_list_get_size(txt));
    const auto equals = pair.find('=');
    properties[pair.substr(0, equals)] = equals == std::string::npos ? "" : pair.substr(equals + 1);
  }
  return properties;
}

}  // namespace

void MdnsBrowser::start(AvahiServer* server, const std::string& service_type) {
  server_ = server;
  if (avahi_s_service_browser_new(server, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, service_type.c_str(), "local",
                                  AVAHI_LOOKUP_USE_MULTICAST, on_browsed, this) == nullptr) {
    throw Error(avahi_strerror(avahi_server_errno(server)));
  }
}

std::vector<Advert> MdnsBrowser::adverts() const {
  const std::lock_guard lock(mutex_);
  std::vector<Advert> merged;
  for (const auto& [key, sighting] : sightings_) {
    if (!sighting.advert) continue;
    const Advert& advert = *sighting.advert;
    if (merged.empty() || merged.back().instance != advert.instance || merged.back().port != advert.port) {
      merged.push_back(advert);
    } else if (std::ranges::count(merged.back().addresses, advert.addresses.front()) == 0) {
      merged.back().addresses.push_back(advert.addresses.front());
    }
  }
  return merged;
}

void MdnsBrowser::on_browsed(AvahiSServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol,
                             AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                             AvahiLookupResultFlags, void* data) {
  if (event != AVAHI_BROWSER_NEW && event != AVAHI_BROWSER_REMOVE) return;
  auto& self = *static_cast<MdnsBrowser*>(data);
  const std::lock_guard lock(self.mutex_);
  const auto known = self.sightings_.find({name, interface});
  if (event == AVAHI_BROWSER_REMOVE && known != self.sightings_.end()) {
    avahi_s_service_resolver_free(known->second.resolver);
    self.sightings_.erase(known);
  } else if (event == AVAHI_BROWSER_NEW && known == self.sightings_.end() &&
             self.sightings_.size() < kMaxSightings) {
    auto* resolver =
        avahi_s_service_resolver_new(self.server_, interface, protocol, name, type, domain, AVAHI_PROTO_INET,
                                     AVAHI_LOOKUP_USE_MULTICAST, on_resolved, data);
    if (resolver != nullptr) self.sightings_[{name, interface}].resolver = resolver;
  }
}

void MdnsBrowser::on_resolved(AvahiSServiceResolver*, AvahiIfIndex interface, AvahiProtocol,
                              AvahiResolverEvent event, const char* name, const char*, const char*,
                              const char*, const AvahiAddress* address, std::uint16_t port,
                              AvahiStringList* txt, AvahiLookupResultFlags, void* data) {
  if (event != AVAHI_RESOLVER_FOUND || address == nullptr) return;
  std::array<char, AVAHI_ADDRESS_STR_MAX> text{};
  avahi_address_snprint(text.data(), text.size(), address);

  auto& self = *static_cast<MdnsBrowser*>(data);
  const std::lock_guard lock(self.mutex_);
  const auto known = self.sightings_.find({name, interface});
  if (known != self.sightings_.end()) {
    known->second.advert = Advert{name, port, {text.data()}, read_properties(txt)};
  }
}

}  // namespace pos::net
