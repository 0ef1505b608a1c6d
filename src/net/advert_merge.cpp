/*
 * Combines adverts in three steps: the addresses of one service on one interface, then the
 * interfaces with each other, then the adverts remembered from before. The functions keep no state
 * of their own.
 */
#include "net/advert_merge.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace pos::net {

Advert fold_resolution(const std::optional<Advert>& earlier, Advert heard) {
  if (!earlier || earlier->port != heard.port) return heard;
  for (const auto& address : earlier->addresses) {
    // The new address is already in front, so at the limit it is the oldest that fall away.
    if (heard.addresses.size() < kMaxAddresses && std::ranges::count(heard.addresses, address) == 0)
      heard.addresses.push_back(address);
  }
  return heard;
}

// A flood of made-up adverts can leave a thousand or more, so neither looks through all for each.
std::vector<Advert> merge_interfaces(const std::vector<Advert>& by_interface) {
  std::vector<Advert> merged;
  // The keys view the strings of by_interface, which stays put, and not those of merged, which
  // move as it grows.
  std::map<std::pair<std::string_view, std::uint16_t>, std::size_t> at;
  for (const auto& advert : by_interface) {
    const auto [same, is_new] = at.try_emplace({advert.instance, advert.port}, merged.size());
    if (is_new) {
      merged.push_back(advert);
      continue;
    }
    auto& addresses = merged[same->second].addresses;
    for (const auto& address : advert.addresses) {
      if (std::ranges::count(addresses, address) == 0) addresses.push_back(address);
    }
  }
  return merged;
}

void add_carried(std::vector<Advert>& heard, const std::vector<Advert>& carried) {
  std::set<std::string> instances;
  for (const auto& advert : heard) instances.insert(advert.instance);
  for (const auto& advert : carried) {
    // Compares instances without their ports. Inserting also means that of two carried adverts for
    // one instance only the first is added.
    if (instances.insert(advert.instance).second) heard.push_back(advert);
  }
}

}  // namespace pos::net
