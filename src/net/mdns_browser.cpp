/*
 * Turns the library's browse and resolve callbacks into a bounded list of adverts that other
 * threads can read. A service name newly heard on an interface becomes a sighting with its own
 * resolver, whose later callbacks fill in the advert, and readers merge the sightings across
 * interfaces. One mutex guards the sightings, the carried adverts and the server pointer. Before a
 * server is replaced, `forget` sets the resolved adverts aside with a deadline, so that readers
 * still find them while `start` begins anew.
 */
#include "net/mdns_browser.h"

#include <avahi-common/error.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>

#include "base/error.h"
#include "net/advert_merge.h"

namespace pos::net {
namespace {

// Bound what a flood of adverts can cost. A service that answers resolves within a second or two, so an
// advert that takes its place among the unresolved for longer than a flood needs to push it out is rare.
constexpr std::size_t kMaxResolved = 1024;
constexpr std::size_t kMaxUnresolved = 64;
// A service that is up is heard again within a second or two of browsing afresh.
constexpr std::chrono::seconds kCarriedFor{30};

// Splits at the first '=' only: "a=b=c" gives key "a" with value "b=c", and an entry without one
// becomes a key with an empty value. If a key comes twice, the later entry wins.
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
  {
    const std::lock_guard lock(mutex_);
    // Set before the browser exists, since `add` ignores what is heard while there is no server.
    server_ = server;
  }
  if (avahi_s_service_browser_new(server, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, service_type.c_str(), "local",
                                  AVAHI_LOOKUP_USE_MULTICAST, on_browsed, this) == nullptr) {
    throw Error(avahi_strerror(avahi_server_errno(server)));
  }
}

// What was carried before and is not resolved yet is carried on, until its own time is up.
void MdnsBrowser::forget() {
  const std::lock_guard lock(mutex_);
  const auto now = std::chrono::steady_clock::now();
  std::vector<Carried> carried;
  // An advert resolved now gets a full 30 seconds, while one carried earlier keeps its deadline:
  // carried at second 0 and not resolved since, it still ends at second 30 even if `forget` runs
  // again at second 10.
  for (auto& advert : resolved()) carried.push_back({std::move(advert), now + kCarriedFor});
  for (auto& earlier : carried_) {
    if (earlier.until > now && std::ranges::none_of(carried, [&](const Carried& kept) {
          return kept.advert.instance == earlier.advert.instance;
        }))
      carried.push_back(std::move(earlier));
  }
  carried_ = std::move(carried);
  server_ = nullptr;
  // The resolvers are not freed one by one, as the server owns them and the caller frees it next.
  sightings_.clear();
}

std::vector<Advert> MdnsBrowser::adverts() const {
  const std::lock_guard lock(mutex_);
  auto merged = resolved();
  add_carried(merged, carried());
  return merged;
}

// Called for every message a counter sends or receives, so it looks only at the sightings of its name.
std::vector<Advert> MdnsBrowser::adverts_named(const std::string& instance) const {
  const std::lock_guard lock(mutex_);
  std::vector<Advert> by_interface;
  // Keys sort by name, then interface, so the lowest possible index finds the first sighting of
  // this name and the others follow it directly.
  for (auto at = sightings_.lower_bound({instance, std::numeric_limits<AvahiIfIndex>::min()});
       at != sightings_.end() && at->first.first == instance; ++at) {
    if (at->second.advert) by_interface.push_back(*at->second.advert);
  }
  auto merged = merge_interfaces(by_interface);
  if (!merged.empty()) return merged;
  const auto now = std::chrono::steady_clock::now();
  for (const auto& [advert, until] : carried_) {
    if (until > now && advert.instance == instance) merged.push_back(advert);
  }
  return merged;
}

std::vector<Advert> MdnsBrowser::resolved() const {
  std::vector<Advert> by_interface;
  for (const auto& [key, sighting] : sightings_) {
    if (sighting.advert) by_interface.push_back(*sighting.advert);
  }
  return merge_interfaces(by_interface);
}

std::vector<Advert> MdnsBrowser::carried() const {
  const auto now = std::chrono::steady_clock::now();
  std::vector<Advert> carried;
  for (const auto& [advert, until] : carried_) {
    // Expired entries are only passed over here; the next `forget` removes them.
    if (until > now) carried.push_back(advert);
  }
  return carried;
}

void MdnsBrowser::on_browsed(AvahiSServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol,
                             AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                             AvahiLookupResultFlags, void* data) {
  if (event != AVAHI_BROWSER_NEW && event != AVAHI_BROWSER_REMOVE) return;
  auto& self = *static_cast<MdnsBrowser*>(data);
  const std::lock_guard lock(self.mutex_);
  const Key key{name, interface};
  const auto known = self.sightings_.find(key);
  if (event == AVAHI_BROWSER_REMOVE && known != self.sightings_.end()) {
    // Frees the resolver too, so a service that comes back starts as a new, unresolved sighting.
    self.drop(known);
  } else if (event == AVAHI_BROWSER_NEW && known == self.sightings_.end()) {
    self.add(key, protocol, type, domain);
  }
}

void MdnsBrowser::add(const Key& key, AvahiProtocol protocol, const char* type, const char* domain) {
  if (server_ == nullptr || !interest_.is_sought_name(key.first)) return;
  make_room();
  auto* resolver =
      avahi_s_service_resolver_new(server_, key.second, protocol, key.first.c_str(), type, domain,
                                   AVAHI_PROTO_INET, AVAHI_LOOKUP_USE_MULTICAST, on_resolved, this);
  // Without a resolver nothing is stored, so a later event for the same key can try again.
  if (resolver != nullptr) sightings_[key] = {.resolver = resolver, .seen = ++sightings_seen_};
}

// Drops what is not sought, then the oldest sightings beyond their bounds, leaving room for one more
// unresolved.
void MdnsBrowser::make_room() {
  for (auto entry = sightings_.begin(); entry != sightings_.end();) {
    // Taken first, because `drop` erases the entry and invalidates its iterator.
    auto next = std::next(entry);
    if (!entry->second.is_sought) drop(entry);
    entry = next;
  }
  // The bounds differ by one: at 64 unresolved the oldest goes, so that the one `add` is about to
  // store makes 64 again, while 1024 resolved may stay. Resolving does not call this, so the
  // resolved can exceed their bound until the next new sighting.
  const auto is_resolved = [](const Sighting& sighting) { return sighting.advert.has_value(); };
  const auto is_unresolved = [](const Sighting& sighting) { return !sighting.advert; };
  const auto count = [&](const auto& among) {
    return std::ranges::count_if(sightings_, [&](const auto& entry) { return among(entry.second); });
  };
  while (count(is_resolved) > static_cast<std::ptrdiff_t>(kMaxResolved)) drop(oldest(is_resolved));
  while (count(is_unresolved) >= static_cast<std::ptrdiff_t>(kMaxUnresolved)) drop(oldest(is_unresolved));
}

std::map<MdnsBrowser::Key, MdnsBrowser::Sighting>::iterator MdnsBrowser::oldest(
    const std::function<bool(const Sighting&)>& among) {
  auto found = sightings_.end();
  for (auto entry = sightings_.begin(); entry != sightings_.end(); ++entry) {
    if (among(entry->second) && (found == sightings_.end() || entry->second.seen < found->second.seen))
      found = entry;
  }
  // The end iterator if nothing matches, which `drop` cannot take; `make_room` asks only after
  // counting at least one match.
  return found;
}

void MdnsBrowser::drop(std::map<Key, Sighting>::iterator sighting) {
  // Needs the server still alive, so it must come before the server is freed.
  avahi_s_service_resolver_free(sighting->second.resolver);
  sightings_.erase(sighting);
}

void MdnsBrowser::on_resolved(AvahiSServiceResolver*, AvahiIfIndex interface, AvahiProtocol,
                              AvahiResolverEvent event, const char* name, const char*, const char*,
                              const char*, const AvahiAddress* address, std::uint16_t port,
                              AvahiStringList* txt, AvahiLookupResultFlags, void* data) {
  // A failed lookup changes nothing: an advert resolved earlier stays as it was.
  if (event != AVAHI_RESOLVER_FOUND || address == nullptr) return;
  std::array<char, AVAHI_ADDRESS_STR_MAX> text{};
  avahi_address_snprint(text.data(), text.size(), address);

  auto& self = *static_cast<MdnsBrowser*>(data);
  const std::lock_guard lock(self.mutex_);
  const auto known = self.sightings_.find({name, interface});
  if (known == self.sightings_.end()) return;
  Sighting& sighting = known->second;
  Advert advert{name, port, {text.data()}, read_properties(txt)};
  sighting.is_sought = self.interest_.is_sought(advert);
  if (!sighting.is_sought) {
    // Readers stop seeing the service at once, though its sighting and resolver stay until
    // `make_room` next runs.
    sighting.advert.reset();
    return;
  }
  // Only the step from unresolved to resolved renews the order. Later callbacks keep it, so the
  // resolved are pushed out by when they first resolved, not by when they were last heard.
  if (!sighting.advert) sighting.seen = ++self.sightings_seen_;
  sighting.advert = fold_resolution(sighting.advert, std::move(advert));
}

}  // namespace pos::net
