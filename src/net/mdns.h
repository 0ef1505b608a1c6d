#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pos::net {

// A service that this PC offers. Its host name is the instance name followed by ".local".
struct Announcement {
  std::string instance;
  std::uint16_t port = 0;
  std::vector<std::pair<std::string, std::string>> properties;
};

// A service that was heard on the network. Anyone can advertise anything: it says only where to knock.
struct Advert {
  std::string instance;
  std::uint16_t port = 0;
  std::vector<std::string> addresses;  // IPv4, the newest first
  std::map<std::string, std::string> properties;
};

// Which adverts a browser is after. Anyone can advertise, so what it is not after takes no room from what it
// is.
struct AdvertInterest {
  // Whether the instance name is one that the services sought announce themselves under. Services of other
  // names are never resolved.
  std::function<bool(std::string_view instance)> is_sought_name = [](std::string_view) { return true; };
  // Whether the instance name is sought whatever comes with it, as that of a service already known. A service
  // announces itself alone, so a packet that names several instances none of which is known is a stranger's,
  // and is not heard. None: as `is_sought_name`.
  std::function<bool(std::string_view instance)> is_known_name;
  // Whether the resolved service is one sought; the others are dropped.
  std::function<bool(const Advert&)> is_sought = [](const Advert&) { return true; };
};

// An mDNS responder and browser for one service type ("_name._tcp.local."), on a thread of its own. It
// follows the PC's addresses as they change, and withdraws its announcement when it is destroyed. It browses
// only when given an interest.
class Mdns {
 public:
  explicit Mdns(const std::string& service_type, std::optional<Announcement> announcement = std::nullopt,
                std::optional<AdvertInterest> interest = AdvertInterest{});
  ~Mdns();

  // The services of this type that are resolved and sought, this PC's own included. One that was heard
  // before the browsing started afresh is kept a while, until it is heard again.
  std::vector<Advert> adverts() const;

  // Those of `adverts` named `instance`: a cost that does not grow with what else is heard.
  std::vector<Advert> adverts_named(const std::string& instance) const;

  // Browses afresh soon, as when what is sought grows: a service whose packets were dropped unread until
  // then is heard again at once. What was resolved is kept meanwhile.
  void browse_afresh();

 private:
  class Responder;
  std::unique_ptr<Responder> responder_;
};

}  // namespace pos::net
