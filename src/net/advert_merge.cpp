#include "net/advert_merge.h"

#include <algorithm>

namespace pos::net {

Advert fold_resolution(const std::optional<Advert>& earlier, Advert heard) {
  if (!earlier || earlier->port != heard.port) return heard;
  for (const auto& address : earlier->addresses) {
    if (heard.addresses.size() < kMaxAddresses && std::ranges::count(heard.addresses, address) == 0)
      heard.addresses.push_back(address);
  }
  return heard;
}

std::vector<Advert> merge_interfaces(const std::vector<Advert>& by_interface) {
  std::vector<Advert> merged;
  for (const auto& advert : by_interface) {
    const auto same = std::ranges::find_if(merged, [&](const Advert& kept) {
      return kept.instance == advert.instance && kept.port == advert.port;
    });
    if (same == merged.end()) {
      merged.push_back(advert);
      continue;
    }
    for (const auto& address : advert.addresses) {
      if (std::ranges::count(same->addresses, address) == 0) same->addresses.push_back(address);
    }
  }
  return merged;
}

void add_carried(std::vector<Advert>& heard, const std::vector<Advert>& carried) {
  for (const auto& advert : carried) {
    if (std::ranges::none_of(heard, [&](const Advert& kept) { return kept.instance == advert.instance; }))
      heard.push_back(advert);
  }
}

}  // namespace pos::net
