/*
 * Queries the environment and the system's interface table afresh on each call and keeps no state;
 * the loopback setting narrows the listing but not the range check.
 */
#include "net/interfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace pos::net {

bool confined_to_loopback() {
  const char* setting = std::getenv("BRIMVALE_NETWORK");
  return setting != nullptr && std::string_view(setting) == "loopback";
}

std::vector<InterfaceAddress> local_addresses() {
  ifaddrs* first = nullptr;
  // A failed query looks to the caller like a PC without addresses.
  if (getifaddrs(&first) != 0) return {};
  const std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> list(first, freeifaddrs);

  std::vector<InterfaceAddress> addresses;
  for (const ifaddrs* entry = first; entry != nullptr; entry = entry->ifa_next) {
    // An entry may carry no address at all, so the null test must precede the family test.
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    const bool loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
    if ((entry->ifa_flags & IFF_UP) == 0 || (confined_to_loopback() && !loopback)) continue;
    std::array<char, INET_ADDRSTRLEN> text{};
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr, text.data(),
              text.size());
    addresses.push_back(
        {static_cast<int>(if_nametoindex(entry->ifa_name)), entry->ifa_name, text.data(), loopback});
  }
  std::ranges::sort(addresses);
  return addresses;
}

bool is_local_network_address(const std::string& address) {
  std::array<unsigned char, 4> octet{};
  if (inet_pton(AF_INET, address.c_str(), octet.data()) != 1) return false;
  return octet[0] == 10 || octet[0] == 127 || (octet[0] == 172 && octet[1] >= 16 && octet[1] <= 31) ||
         (octet[0] == 192 && octet[1] == 168) || (octet[0] == 169 && octet[1] == 254);
}

}  // namespace pos::net
