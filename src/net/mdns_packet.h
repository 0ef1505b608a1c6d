// What an mDNS packet speaks of, read before the responder spends anything on it.
#pragma once

#include <poll.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "net/mdns.h"

namespace pos::net {

using DnsName = std::vector<std::string>;  // its labels as sent, the last first-level one last

struct DnsRecordName {
  DnsName owner;
  std::uint16_t type = 0;
  DnsName pointed;  // the name a pointer record points to; empty for other types
};

struct DnsPacketNames {
  bool is_query = false;
  std::vector<DnsName> questions;
  std::vector<DnsRecordName> records;  // answers, authorities and additionals alike
};

// Nothing when the packet is not a well-formed DNS message.
std::optional<DnsPacketNames> read_packet_names(std::span<const unsigned char> packet);

// Which packets of a network's mDNS can concern a responder of one service type ("_name._tcp.local"): a
// question for the type, this PC's service or host; a record that claims this PC's names; or a record of a
// sought service. The rest, such as a stranger's made-up adverts, are dropped unread.
class PacketInterest {
 public:
  PacketInterest(const std::string& service_type, const std::optional<Announcement>& announcement,
                 std::optional<AdvertInterest> interest);

  bool concerns(std::span<const unsigned char> packet) const;

 private:
  bool is_own(const DnsName& name) const;
  bool is_sought(const DnsName& name) const;  // a sought service's instance, or its host

  DnsName type_;
  std::vector<DnsName> own_;  // this PC's service and host
  std::optional<AdvertInterest> interest_;
};

// The responder's poll: as poll(2), having first dropped from its mDNS sockets the packets, queued ahead of
// the first that does, that do not concern `interest` (a PacketInterest).
int poll_dropping_what_does_not_concern(struct pollfd* fds, unsigned count, int timeout, void* interest);

}  // namespace pos::net
