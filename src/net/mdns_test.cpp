#include "net/mdns.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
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

// Made-up adverts, a pointer, a service, properties and an address each, that live for hours.
class AdvertFlood {
 public:
  // Responders answer from the mDNS port, and only such answers are believed.
  explicit AdvertFlood(std::string type) : type_(std::move(type)) {
    const int yes = 1;
    setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    const sockaddr_in own{AF_INET, htons(5353), {htonl(INADDR_ANY)}, {}};
    bind(socket_, reinterpret_cast<const sockaddr*>(&own), sizeof own);
    setsockopt(socket_, IPPROTO_IP, IP_MULTICAST_LOOP, &yes, sizeof yes);
    const int ttl = 255;
    setsockopt(socket_, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
    const in_addr loopback{htonl(INADDR_LOOPBACK)};
    setsockopt(socket_, IPPROTO_IP, IP_MULTICAST_IF, &loopback, sizeof loopback);
  }
  AdvertFlood(const AdvertFlood&) = delete;
  ~AdvertFlood() { close(socket_); }

  void send(int adverts) {
    const sockaddr_in group{AF_INET, htons(5353), {inet_addr("224.0.0.251")}, {}};
    for (int packet = 0; packet < adverts / 5; ++packet) {
      std::string bytes = shorts({0, 0x8400, 0, 20, 0, 0});
      for (int advert = 0; advert < 5; ++advert) {
        const std::string instance = "made-up-" + std::to_string(++made_);
        const std::string service = instance + "." + type_;
        bytes += record(type_, 12, name(service)) +
                 record(service, 33, shorts({0, 0, 9}) + name(instance + ".local")) +
                 record(service, 16, "\x06node=9") + record(instance + ".local", 1, "\x7f\x00\x00\x01");
      }
      sendto(socket_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&group), sizeof group);
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  }

 private:
  static std::string shorts(std::initializer_list<int> values) {
    std::string bytes;
    for (const int value : values) bytes += {static_cast<char>(value >> 8), static_cast<char>(value & 255)};
    return bytes;
  }
  static std::string name(const std::string& dotted) {
    std::string bytes;
    for (std::size_t start = 0; start < dotted.size();) {
      const auto end = std::min(dotted.find('.', start), dotted.size());
      bytes += static_cast<char>(end - start) + dotted.substr(start, end - start);
      start = end + 1;
    }
    return bytes + '\0';
  }
  static std::string record(const std::string& owner, int type, const std::string& data) {
    return name(owner) + shorts({type, 1, 0, 4500, static_cast<int>(data.size())}) + data;
  }

  const std::string type_;
  const int socket_ = socket(AF_INET, SOCK_DGRAM, 0);
  int made_ = 0;
};

// More made-up records than the library caches, so that the browsing starts afresh more than once.
// A network of this process's own, so that the flood reaches no other program on the PC.
bool has_own_network() {
  if (unshare(CLONE_NEWNET) != 0) return false;
  ifreq loopback{};
  std::strcpy(loopback.ifr_name, "lo");
  const int control = socket(AF_INET, SOCK_DGRAM, 0);
  loopback.ifr_flags = IFF_UP | IFF_LOOPBACK | IFF_RUNNING | IFF_MULTICAST;
  const bool up = ioctl(control, SIOCSIFFLAGS, &loopback) == 0;
  close(control);
  return up;
}

TEST(Mdns, AServiceStaysInSightThroughAFloodOfMadeUpAdverts) {
  if (!has_own_network()) GTEST_SKIP() << "a network of its own needs root";
  setenv("BRIMVALE_NETWORK", "loopback", 1);
  const std::string type = "_flood" + std::to_string(getpid()) + "._tcp.local.";
  const std::string name = "till-" + std::to_string(getpid());
  const Mdns browser(type, std::nullopt, AdvertInterest{.is_sought_name = [&](const std::string& instance) {
                       return instance == name;
                     }});
  const Mdns service(type, Announcement{name, 4001, {{"node", "7"}}});
  ASSERT_TRUE(eventually([&] { return browser.adverts().size() == 1; }));

  AdvertFlood flood(type.substr(0, type.size() - 1));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(7);
  int missed = 0;
  while (std::chrono::steady_clock::now() < until) {
    flood.send(100);
    if (browser.adverts().size() != 1) ++missed;
  }
  EXPECT_EQ(missed, 0);
}

// Questions of one packet each from a port other than the mDNS port, as a one-shot resolver sends them and
// as a stranger sends them in another's name, who would be sent the answers: far fewer answers come back.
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
  std::string question = std::string("\0\1\0\0\0\1\0\0\0\0\0\0", 12);
  for (std::size_t start = 0; start < type.size() - 1;) {
    const auto end = std::min(type.find('.', start), type.size() - 1);
    question += static_cast<char>(end - start) + type.substr(start, end - start);
    start = end + 1;
  }
  question += std::string("\0\0\x0c\0\1", 5);  // a pointer, of the Internet class
  const sockaddr_in group{AF_INET, htons(5353), {inet_addr("224.0.0.251")}, {}};
  constexpr int kQuestions = 2000;
  int answers = 0;
  std::array<char, 9000> answer{};
  const auto started = std::chrono::steady_clock::now();
  for (int asked = 0; asked < kQuestions; ++asked) {
    sendto(asker, question.data(), question.size(), 0, reinterpret_cast<const sockaddr*>(&group),
           sizeof group);
    while (recv(asker, answer.data(), answer.size(), MSG_DONTWAIT) > 0) ++answers;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  while (recv(asker, answer.data(), answer.size(), 0) > 0) ++answers;
  close(asker);
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_GT(answers, 0);  // a one-shot resolver is still answered
  EXPECT_LT(answers, kQuestions / 2);
  // The announcing server sends 100 packets in each second-long window, and the first window may have begun
  // before the questions did: as many windows as the questions overlap.
  EXPECT_LE(answers, 100 * (std::ceil(seconds) + 1));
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
