#pragma once

#include <avahi-core/core.h>
#include <avahi-core/lookup.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "net/mdns.h"

namespace pos::net {

// The browsing half of Mdns. Its callbacks run on the responder's thread; `adverts` may be called from any.
// Resolvers are freed only in the browser's callbacks, never in their own.
// What it keeps is bounded, and a flood of adverts cannot keep a sought service out: services of names that
// are not sought are never resolved, the oldest unresolved sightings make room for new ones, and resolved
// ones that are not sought are dropped. A service keeps the last few addresses heard for it, since anyone
// can claim its host name.
class MdnsBrowser {
 public:
  explicit MdnsBrowser(AdvertInterest interest) : interest_(std::move(interest)) {}

  // The server owns the browser and resolvers made here, and must be freed before this object.
  void start(AvahiServer* server, const std::string& service_type);

  std::vector<Advert> adverts() const;
  std::vector<Advert> adverts_named(const std::string& instance) const;

  // Forgets every sighting, before the server that owns their resolvers is freed. `start` begins again, and
  // until a service is resolved again, or for a while, `adverts` still gives what was resolved before.
  void forget();

 private:
  // A service as seen on one interface. The resolver stays until the service is removed, because a restart
  // on another port shows only as another callback of it.
  struct Sighting {
    AvahiSServiceResolver* resolver = nullptr;
    std::optional<Advert> advert;
    std::uint64_t seen = 0;  // the order in which sightings came, or were resolved
    bool is_sought = true;   // false once it resolved to something else, until it is dropped
  };
  using Key = std::pair<std::string, AvahiIfIndex>;

  std::vector<Advert> resolved() const;  // under the mutex
  std::vector<Advert> carried() const;   // under the mutex
  void add(const Key& key, AvahiProtocol protocol, const char* type, const char* domain);
  void make_room();
  std::map<Key, Sighting>::iterator oldest(const std::function<bool(const Sighting&)>& among);
  void drop(std::map<Key, Sighting>::iterator sighting);

  static void on_browsed(AvahiSServiceBrowser*, AvahiIfIndex, AvahiProtocol, AvahiBrowserEvent,
                         const char* name, const char* type, const char* domain, AvahiLookupResultFlags,
                         void* self);
  static void on_resolved(AvahiSServiceResolver*, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent,
                          const char* name, const char* type, const char* domain, const char* host,
                          const AvahiAddress*, std::uint16_t port, AvahiStringList* txt,
                          AvahiLookupResultFlags, void* self);

  const AdvertInterest interest_;
  AvahiServer* server_ = nullptr;
  mutable std::mutex mutex_;
  std::map<Key, Sighting> sightings_;
  std::uint64_t sightings_seen_ = 0;
  struct Carried {
    Advert advert;
    std::chrono::steady_clock::time_point until;
  };
  std::vector<Carried> carried_;  // what was resolved before `forget`
};

}  // namespace pos::net
