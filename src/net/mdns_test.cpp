#include "net/mdns.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

#include "net/interfaces.h"
#include "net/mdns_flood_testing.h"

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
    EXPECT_EQ(browser.adverts_named(name).size(), 1);
    EXPECT_TRUE(browser.adverts_named(name + "0").empty());
    EXPECT_EQ(advert.addresses, std::vector<std::string>{"127.0.0.1"});
    EXPECT_EQ(advert.properties, (std::map<std::string, std::string>{{"cluster", "c=1"}, {"node", "7"}}));
  }
  EXPECT_TRUE(eventually([&] { return browser.adverts().empty(); }));
}

// Made-up adverts of names that are not sought, which are dropped unread, in packets of a usual size and
// larger ones: what was found stays in sight, and a service that starts meanwhile is found.
TEST(Mdns, AServiceStaysInSightThroughAFloodOfMadeUpAdverts) {
  if (!has_own_network()) GTEST_SKIP() << "a network of its own needs root";
  setenv("BRIMVALE_NETWORK", "loopback", 1);
  const std::string type = "_flood" + std::to_string(getpid()) + "._tcp.local.";
  const std::string name = "till-" + std::to_string(getpid());
  const Mdns browser(type, std::nullopt, AdvertInterest{.is_sought_name = [&](std::string_view instance) {
                       return instance.starts_with(name);
                     }});
  const Mdns service(type, Announcement{name, 4001, {{"node", "7"}}});
  ASSERT_TRUE(eventually([&] { return browser.adverts().size() == 1; }));

  AdvertFlood flood(type.substr(0, type.size() - 1));
  const auto started = std::chrono::steady_clock::now();
  std::optional<Mdns> later;
  bool later_found = false;
  int missed = 0;
  // A loaded machine may take longer to find the later service; the flood goes on until it does.
  const auto flooding = [&] {
    const auto now = std::chrono::steady_clock::now();
    return now < started + std::chrono::seconds(7) ||
           (!later_found && now < started + std::chrono::seconds(30));
  };
  for (int round = 0; flooding(); ++round) {
    flood.send(100, round % 4 == 0 ? 50 : 5);  // some of more than 9 kB
    if (browser.adverts_named(name).size() != 1) ++missed;
    if (!later && std::chrono::steady_clock::now() > started + std::chrono::seconds(2))
      later.emplace(type, Announcement{name + "-later", 4002, {{"node", "8"}}});
    later_found = later_found || browser.adverts_named(name + "-later").size() == 1;
  }
  EXPECT_EQ(missed, 0);
  EXPECT_TRUE(later_found);
}

// Made-up adverts of the names sought, more records than the library caches: once they stop, a service that
// starts is still found, and what was found before stayed in sight.
TEST(Mdns, AServiceIsFoundAfterAFloodThatFilledTheCache) {
  if (!has_own_network()) GTEST_SKIP() << "a network of its own needs root";
  setenv("BRIMVALE_NETWORK", "loopback", 1);
  const std::string type = "_filled" + std::to_string(getpid()) + "._tcp.local.";
  const std::string name = "till-" + std::to_string(getpid());
  const Mdns browser(type);
  const Mdns service(type, Announcement{name, 4001, {{"node", "7"}}});
  ASSERT_TRUE(eventually([&] { return browser.adverts_named(name).size() == 1; }));

  AdvertFlood flood(type.substr(0, type.size() - 1));
  int missed = 0;
  for (int sent = 0; sent < 6000; sent += 100) {
    flood.send(100);
    if (browser.adverts_named(name).size() != 1) ++missed;
  }
  const Mdns later(type, Announcement{name + "-later", 4002, {{"node", "8"}}});
  EXPECT_TRUE(eventually([&] { return browser.adverts_named(name + "-later").size() == 1; }));
  EXPECT_EQ(missed, 0);
}

// Questions of one packet each from a port other than the mDNS port, as a one-shot resolver sends them and
// as a stranger sends them in another's name, who would be sent the answers: the same question, whatever the
// case of its letters, is answered at most once a second.
TEST(Mdns, OneShotQuestionsAreNoAmplifier) {
  if (!has_own_network()) GTEST_SKIP() << "a network of its own needs root";
  setenv("BRIMVALE_NETWORK", "loopback", 1);
  const std::string type = "_asked" + std::to_string(getpid()) + "._tcp.local.";
  const Mdns service(type, Announcement{"till-" + std::to_string(getpid()), 4001, {{"node", "7"}}});
  const Mdns browser(type);
  ASSERT_TRUE(eventually([&] { return browser.adverts().size() == 1; }));

  const int asker = socket(AF_INET, SOCK_DGRAM, 0);
  const sockaddr_in own{AF_INET, 0, {htonl(INADDR_LOOPBACK)}, {}};
  bind(asker, reinterpret_cast<const sockaddr*>(&own), sizeof own);
  const in_addr loopback{htonl(INADDR_LOOPBACK)};
  setsockopt(asker, IPPROTO_IP, IP_MULTICAST_IF, &loopback, sizeof loopback);
  const timeval wait{0, 200'000};
  setsockopt(asker, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  const auto question_for = [](const std::string& asked) {
    std::string question = std::string("\0\1\0\0\0\1\0\0\0\0\0\0", 12);
    for (std::size_t start = 0; start < asked.size() - 1;) {
      const auto end = std::min(asked.find('.', start), asked.size() - 1);
      question += static_cast<char>(end - start) + asked.substr(start, end - start);
      start = end + 1;
    }
    return question + std::string("\0\0\x0c\0\1", 5);  // a pointer, of the Internet class
  };
  std::string shouted = type;
  std::ranges::transform(shouted, shouted.begin(), [](char c) { return std::toupper(c); });
  const std::array questions{question_for(type), question_for(shouted)};
  const sockaddr_in group{AF_INET, htons(5353), {inet_addr("224.0.0.251")}, {}};
  constexpr int kQuestions = 2000;
  int answers = 0;
  std::array<char, 9000> answer{};
  const auto started = std::chrono::steady_clock::now();
  for (int asked = 0; asked < kQuestions; ++asked) {
    const auto& question = questions.at(asked % 2);
    sendto(asker, question.data(), question.size(), 0, reinterpret_cast<const sockaddr*>(&group),
           sizeof group);
    while (recv(asker, answer.data(), answer.size(), MSG_DONTWAIT) > 0) ++answers;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  while (recv(asker, answer.data(), answer.size(), 0) > 0) ++answers;
  close(asker);
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_GT(answers, 0);  // a one-shot resolver is still answered
  EXPECT_LE(answers, std::ceil(seconds) + 1);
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
