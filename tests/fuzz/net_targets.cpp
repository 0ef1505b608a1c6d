// What the shop's network can make an mDNS browser hear: resolutions of any name, port and address on any
// interface, in any order, beside what it carried over from before it browsed afresh.
#include <algorithm>
#include <map>

#include "net/advert_merge.h"
#include "target.h"

namespace pos::fuzz {
namespace {

// Refuses an event without a usable port, instance or address. The range is tested before the
// cast, so 65536 is refused and does not wrap to port 0. The advert starts with exactly one
// address.
net::Advert read_advert(const Json& heard) {
  const auto port = heard["port"].as_uint();
  require(heard["instance"].is_string() && port && *port <= 65535 && heard["address"].is_string(),
          "not an advert");
  net::Advert advert{heard["instance"].text(), static_cast<std::uint16_t>(*port), {heard["address"].text()}};
  for (const auto& [key, value] : heard["properties"].members()) advert.properties[key] = value.text();
  return advert;
}

// Throws what LLVMFuzzerTestOneInput does not catch, so a broken rule is a finding, while a failed
// `require` only refuses the input.
void check(bool holds, const char* what) {
  if (!holds) throw std::logic_error(what);
}

bool has_repeats(const std::vector<std::string>& addresses) {
  auto sorted = addresses;
  std::ranges::sort(sorted);
  return std::ranges::adjacent_find(sorted) != sorted.end();
}

// Gives the first match by instance and port, as a pointer into `adverts` that holds only while
// that vector is unchanged.
const net::Advert* find(const std::vector<net::Advert>& adverts, const net::Advert& wanted) {
  const auto found = std::ranges::find_if(adverts, [&](const net::Advert& advert) {
    return advert.instance == wanted.instance && advert.port == wanted.port;
  });
  return found == adverts.end() ? nullptr : &*found;
}

Json resolution(const char* instance, int interface, int port, const char* address) {
  return Json::object({{"instance", instance},
                       {"interface", interface},
                       {"port", port},
                       {"address", address},
                       {"properties", Json::object({{"cluster", "c"}, {"node", "2"}})}});
}

}  // namespace

// Replays the events into one sighting per instance and interface, merges these, then adds what
// was carried over, with checks after each step. In the seed, c-3 is removed and c-2 stays on
// three interfaces: 1 and 2 share port 4100 and must merge into one service, while 3 has port 4101
// and must stay a service of its own.
Target advert_merge() {
  const Json heard =
      Json::array({resolution("c-2", 1, 4100, "192.168.1.20"), resolution("c-2", 2, 4100, "10.0.0.20"),
                   resolution("c-3", 1, 4200, "192.168.1.30"), resolution("c-2", 1, 4100, "192.168.1.66"),
                   resolution("c-2", 3, 4101, "10.1.0.20"),
                   Json::object({{"instance", "c-3"}, {"interface", 1}, {"removed", true}})});
  const Json carried = Json::array({resolution("c-4", 1, 4300, "192.168.1.40")});
  return {
      {Json::object({{"heard", heard}, {"carried", carried}}).dump()}, [](std::string_view input) {
        const auto call = Json::parse(input);
        std::map<std::pair<std::string, std::int64_t>, net::Advert> sightings;
        for (const auto& event : call["heard"].items()) {
          const auto interface = event["interface"].as_int();
          require(event["instance"].is_string() && interface, "not a sighting");
          const auto key = std::pair(event["instance"].text(), *interface);
          // A removal needs no port or address, so it is handled before read_advert, which would
          // refuse it.
          if (event["removed"] == Json(true)) {
            sightings.erase(key);
            continue;
          }
          // Looked up before sightings[key] can insert an empty advert, so that a first sighting
          // reaches fold_resolution as nullopt.
          const auto known = sightings.find(key);
          auto advert = read_advert(event);
          // Copied now, because the next statement moves the advert away.
          const auto newest = advert.addresses.front();
          sightings[key] = net::fold_resolution(
              known == sightings.end() ? std::nullopt : std::optional(known->second), std::move(advert));
          const auto& kept = sightings[key].addresses;
          check(kept.front() == newest, "the newest address is not first");
          check(kept.size() <= net::kMaxAddresses && !has_repeats(kept), "a sighting's addresses overflow");
        }
        std::vector<net::Advert> by_interface;
        for (const auto& [key, advert] : sightings) by_interface.push_back(advert);
        std::vector<net::Advert> carried;
        for (const auto& advert : call["carried"].items()) carried.push_back(read_advert(advert));

        auto merged = net::merge_interfaces(by_interface);
        for (const auto& advert : merged) {
          check(!has_repeats(advert.addresses), "an address is listed twice");
          // find returns the first match, so a second entry with the same instance and port gets
          // the other entry's pointer and fails.
          check(find(merged, advert) == &advert, "a service is listed twice");
        }
        for (const auto& advert : by_interface) {
          const auto* service = find(merged, advert);
          check(service != nullptr, "a service heard is lost");
          // A count of 0 is a lost address and 2 a doubled one; both fail.
          for (const auto& address : advert.addresses)
            check(std::ranges::count(service->addresses, address) == 1, "an address heard is lost");
        }
        const auto before_carried = merged;
        net::add_carried(merged, carried);
        // Compared by index: services carried over may only come after those heard, and may not
        // add addresses to them.
        for (std::size_t index = 0; index < before_carried.size(); ++index) {
          check(merged[index].instance == before_carried[index].instance &&
                    merged[index].addresses == before_carried[index].addresses,
                "what was heard changed");
        }
        // Matched by instance alone: a carried c-2 on another port counts as kept once c-2 was
        // heard.
        for (const auto& advert : carried) {
          check(
              std::ranges::any_of(merged, [&](const auto& kept) { return kept.instance == advert.instance; }),
              "a service carried over is lost");
        }
      }};
}

}  // namespace pos::fuzz
