// What an mDNS packet speaks of, read before the responder spends anything on it.
#pragma once

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "net/mdns.h"

namespace pos::net {

// Its labels as sent, the last first-level one last; they lie in the packet read, and last as long as it.
using DnsName = std::vector<std::string_view>;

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
  using Name = std::vector<std::string>;

  bool is_own(const DnsName& name) const;
  // The instance names already judged in one packet, as sent; labels compare byte for byte here.
  using Judged = std::vector<std::pair<std::string_view, bool>>;
  bool is_sought(const DnsName& name, Judged& judged) const;  // a sought service's instance, or its host

  Name type_;
  Name service_types_;     // what asks for the types on the network
  std::vector<Name> own_;  // this PC's service and host
  std::optional<AdvertInterest> interest_;
};

// Drops, from the library's mDNS sockets, the packets that do not concern `interest`, before the library
// reads them. Only the responder's thread uses it.
class PacketFilter {
 public:
  explicit PacketFilter(PacketInterest interest) : interest_(std::move(interest)) {}

  // The library's poll: as poll(2), having first dropped the packets queued ahead of the first that concerns
  // the responder. A socket that held only others' packets rests a moment. `filter` is a PacketFilter.
  static int poll(struct pollfd* fds, unsigned count, int timeout, void* filter);

  // The records, as their packets' headers count them, of the packets that the library was let read; a
  // packet may count more than once.
  std::uint64_t records_let_in() const { return records_let_in_; }

  // Called whenever the library opens or closes its sockets, whose numbers may then be another's.
  void forget_sockets() {
    is_mdns_.clear();
    resting_until_.clear();
  }

 private:
  const PacketInterest interest_;
  using Clock = std::chrono::steady_clock;
  std::map<int, bool> is_mdns_;  // by descriptor, as found
  std::map<int, Clock::time_point> resting_until_;
  std::uint64_t records_let_in_ = 0;
};

}  // namespace pos::net
