// Support for unit tests: made-up mDNS adverts, as anyone on a shop's network can send them, and a network
// of the test's own for them.
#pragma once

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace pos::net {

// Moves the test's process into a network of its own, with only loopback, so that a flood reaches no other
// program on the PC. False when that is not allowed, as without root.
inline bool has_own_network() {
  if (unshare(CLONE_NEWNET) != 0) return false;
  ifreq loopback{};
  std::strcpy(loopback.ifr_name, "lo");
  const int control = socket(AF_INET, SOCK_DGRAM, 0);
  loopback.ifr_flags = IFF_UP | IFF_LOOPBACK | IFF_RUNNING | IFF_MULTICAST;
  const bool up = ioctl(control, SIOCSIFFLAGS, &loopback) == 0;
  close(control);
  return up;
}

// Made-up adverts of a service type ("_name._tcp.local"), a pointer, a service, properties and an address
// each, that live for hours.
class AdvertFlood {
 public:
  // The nth advert's instance name, and its properties as sent ("key=value").
  using Instance = std::function<std::string(int)>;
  using Properties = std::function<std::vector<std::string>(int)>;

  // Responders answer from the mDNS port, and only such answers are believed.
  explicit AdvertFlood(
      std::string type, Instance instance = [](int made) { return "made-up-" + std::to_string(made); },
      Properties properties = [](int) { return std::vector<std::string>{"node=9"}; })
      : type_(std::move(type)), instance_(std::move(instance)), properties_(std::move(properties)) {
    const int yes = 1;
    setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    setsockopt(socket_, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);  // as the library's own sockets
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

  // Five adverts a packet, or as many as asked, a packet about every 300 µs.
  void send(int adverts, int a_packet = 5) {
    const sockaddr_in group{AF_INET, htons(5353), {inet_addr("224.0.0.251")}, {}};
    for (int packet = 0; packet < adverts / a_packet; ++packet) {
      std::string bytes = shorts({0, 0x8400, 0, 4 * a_packet, 0, 0});
      for (int advert = 0; advert < a_packet; ++advert) {
        const std::string instance = instance_(++made_);
        const std::string service = instance + "." + type_;
        std::string texts;
        for (const auto& property : properties_(made_))
          texts += static_cast<char>(property.size()) + property;
        bytes += record(type_, 12, name(service)) +
                 record(service, 33, shorts({0, 0, 9}) + name(instance + ".local")) +
                 record(service, 16, texts) + record(instance + ".local", 1, std::string("\x7f\0\0\x01", 4));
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
  const Instance instance_;
  const Properties properties_;
  const int socket_ = socket(AF_INET, SOCK_DGRAM, 0);
  int made_ = 0;
};

}  // namespace pos::net
