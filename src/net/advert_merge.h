// How an mDNS browser folds what it hears into one advert for each service: each resolution carries one
// address of one interface, and anyone can answer for a host name, so a new address joins those heard before
// instead of replacing them.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "net/mdns.h"

namespace pos::net {

// The most addresses that one service keeps for one interface.
inline constexpr std::size_t kMaxAddresses = 4;

// What a service is known by on one interface once `heard` (one address) is resolved there: the newest
// address first, then the earlier ones on the same port, up to kMaxAddresses. A new port starts afresh.
Advert fold_resolution(const std::optional<Advert>& earlier, Advert heard);

// One advert for each instance and port, with the addresses of every interface it was resolved on, in the
// order in which they first come.
std::vector<Advert> merge_interfaces(const std::vector<Advert>& by_interface);

// Adds the adverts heard before whose instance is not heard now.
void add_carried(std::vector<Advert>& heard, const std::vector<Advert>& carried);

}  // namespace pos::net
