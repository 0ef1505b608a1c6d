#pragma once

#include <compare>
#include <string>
#include <vector>

namespace pos::net {

// True when BRIMVALE_NETWORK is "loopback": announcing, browsing and listening then stay on this PC.
bool confined_to_loopback();

// One IPv4 address of one network interface.
struct InterfaceAddress {
  int index = 0;
  std::string interface_name;
  std::string address;
  bool loopback = false;

  auto operator<=>(const InterfaceAddress&) const = default;
};

// The addresses at which this PC can be reached right now, sorted.
std::vector<InterfaceAddress> local_addresses();

// True for a private, loopback or link-local IPv4 address.
bool is_local_network_address(const std::string& address);

}  // namespace pos::net
