#include "net/mdns.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "net/interfaces.h"

namespace pos::net {
namespace {

template <class Condition>
bool eventually(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!condition() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return condition();
}

TEST(Mdns, FollowsAServiceThroughItsRestartAndWithdrawal) {
  setenv("BRIMVALE_NETWORK", "loopback", 1);
  const std::string type = "_test" + std::to_string(getpid()) + "._tcp.local.";
  const std::string name = "till-" + std::to_string(getpid());
  const Mdns browser(type);

  for (const std::uint16_t port : {4001, 4002}) {
    const Mdns service(type, Announcement{name, port, {{"cluster", "c=1"}, {"node", "7"}}});
    ASSERT_TRUE(eventually([&] {
      const auto adverts = browser.adverts();
      return adverts.size() == 1 && adverts[0].port == port;
    }));
    const Advert advert = browser.adverts().at(0);
    EXPECT_EQ(advert.addresses, std::vector<std::string>{"127.0.0.1"});
    EXPECT_EQ(advert.properties, (std::map<std::string, std::string>{{"cluster", "c=1"}, {"node", "7"}}));
  }
  EXPECT_TRUE(eventually([&] { return browser.adverts().empty(); }));
}

TEST(Interfaces, OnlyShopNetworksCountAsLocal) {
  for (const char* address :
       {"10.1.2.3", "172.16.0.1", "172.31.9.9", "192.168.1.4", "127.0.0.1", "169.254.1.1"}) {
    EXPECT_TRUE(is_local_network_address(address)) << address;
  }
  for (const char* address : {"172.32.0.1", "100.64.0.1", "8.8.8.8", "::1", ""}) {
    EXPECT_FALSE(is_local_network_address(address)) << address;
  }
}

}  // namespace
}  // namespace pos::net
