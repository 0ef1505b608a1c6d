#pragma once

#include <avahi-core/core.h>
#include <avahi-core/lookup.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "net/mdns.h"

namespace pos::net {

// The browsing half of Mdns. Its callbacks run on the responder's thread; `adverts` may be called from any.
class MdnsBrowser {
 public:
  // The server owns the browser and resolvers made here, and must be freed before this object.
  void start(AvahiServer* server, const std::string& service_type);

  std::vector<Advert> adverts() const;

 private:
  // A service as seen on one interface. The resolver stays until the service is removed, because a restart
  // on another port shows only as another callback of it.
  struct Sighting {
    AvahiSServiceResolver* resolver = nullptr;
    std::optional<Advert> advert;
  };

  static void on_browsed(AvahiSServiceBrowser*, AvahiIfIndex, AvahiProtocol, AvahiBrowserEvent,
                         const char* name, const char* type, const char* domain, AvahiLookupResultFlags,
                         void* self);
  static void on_resolved(AvahiSServiceResolver*, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent,
                          const char* name, const char* type, const char* domain, const char* host,
                          const AvahiAddress*, std::uint16_t port, AvahiStringList* txt,
                          AvahiLookupResultFlags, void* self);

  AvahiServer* server_ = nullptr;
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, AvahiIfIndex>, Sighting> sightings_;
};

}  // namespace pos::net
