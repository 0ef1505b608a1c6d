// What an mDNS packet speaks of, read before the responder spends anything on it.
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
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

struct DnsQuestion {
  DnsName name;
  std::uint16_t type = 0;
  std::uint16_t record_class = 0;  // without the bit that asks for an answer to the asker alone
};

struct DnsPacketNames {
  bool is_query = false;
  std::vector<DnsQuestion> questions;
  std::vector<DnsRecordName> records;  // answers, authorities and additionals alike
};

// Nothing when the packet is not a well-formed DNS message.
std::optional<DnsPacketNames> read_packet_names(std::span<const unsigned char> packet);
// The same into `names`, whose room is reused. False when the packet is not well-formed.
bool read_packet_names(std::span<const unsigned char> packet, DnsPacketNames& names);

// Which packets of a network's mDNS can concern a responder of one service type ("_name._tcp.local"): a
// question for the type, this PC's service or host; a record that claims this PC's names; or a record of a
// sought service. The rest, such as a stranger's made-up adverts, are dropped unread.
class PacketInterest {
 public:
  PacketInterest(const std::string& service_type, const std::optional<Announcement>& announcement,
                 std::optional<AdvertInterest> interest);

  bool concerns(std::span<const unsigned char> packet) const;

  // The questions of a question packet that ask for this PC's names, the type or the types on the network,
  // each as a text of its name in small letters, its type and its class. None for an answer.
  std::vector<std::string> questions_for_us(std::span<const unsigned char> packet) const;

 private:
  using Name = std::vector<std::string>;

  bool asks_for_us(const DnsName& question) const;

  bool is_own(const DnsName& name) const;
  // The instance names of one packet, as sent; labels compare byte for byte here.
  using Instances = std::vector<std::string_view>;
  std::optional<std::string_view> instance_named(const DnsName& name) const;  // of a service, or its host
  bool names_sought(const Instances& instances) const;

  Name type_;
  Name service_types_;     // what asks for the types on the network
  std::vector<Name> own_;  // this PC's service and host
  std::optional<AdvertInterest> interest_;
};

// Each packet of the network comes to the sockets of both the announcing and the browsing, so what one
// socket's packet was judged is kept for the other's. The copies that the sockets hold of a packet tell the
// same moment of arrival, to the nanosecond, which tells them from any other packet.
class JudgedPackets {
 public:
  explicit JudgedPackets(PacketInterest interest) : interest_(std::move(interest)) {}

  // As `PacketInterest::concerns`, for a packet that came to the socket `fd` at `received_ns` (0 unknown).
  bool concerns(int fd, std::int64_t received_ns, std::span<const unsigned char> packet);

  const PacketInterest& interest() const { return interest_; }

  // As the sockets are opened afresh, which is also when what concerns the responder grows.
  void forget() {
    judged_.clear();
    order_.clear();
  }

 private:
  // More than the packets that a socket holds between two turns of the responder.
  static constexpr std::size_t kRemembered = 1024;

  struct Judged {
    std::size_t size = 0;
    int fd = -1;
    bool concerns = false;
  };

  const PacketInterest interest_;
  std::unordered_map<std::int64_t, Judged> judged_;  // by moment of arrival
  std::deque<std::int64_t> order_;                   // of judging, the oldest first
};

// Questions from another port than the mDNS port come from one-shot resolvers, and are answered to the
// address on them, which anyone can put there. As a responder multicasts a record at most once a second, a
// socket lets in the same question from one interface at most once a second, so that a stranger's thousands
// are answered as seldom as a resolver that asks again, and no more often than they are asked.
class OneShotQuestions {
 public:
  using Clock = std::chrono::steady_clock;

  struct Arrival {
    int fd = -1;
    int interface = 0;
    std::int64_t received_ns = 0;  // the moment the socket received it, which tells it from a copy; 0 unknown
  };

  // Whether a packet whose questions for this PC are `asked` (`PacketInterest::questions_for_us`) is let in:
  // when one of them was not let in from the interface within the last second, or when it is the one last
  // let in to its socket, peeked at again.
  bool let_in(const Arrival& arrival, const std::vector<std::string>& asked, Clock::time_point now);

  void forget() {
    let_in_.clear();
    last_let_in_.clear();
  }

 private:
  static constexpr std::chrono::seconds kInterval{1};
  // Many more than the questions that this PC answers; beyond them, no new one is let in until others expire.
  static constexpr std::size_t kMostRemembered = 256;

  std::map<std::string, Clock::time_point> let_in_;  // until when, by socket, interface and question
  std::map<int, std::int64_t> last_let_in_;          // its moment of arrival, by socket
};

// The library's mDNS sockets open in this process.
std::set<int> open_mdns_sockets();

// Has the system drop, from the socket of a server that announces `instance` of a service type
// ("_name._tcp.local."), the answers that a flood of others' adverts is made of: those whose first record
// points from the type to another instance. Nothing of them concerns the announcing, which hears the
// questions, the answers that begin otherwise, and those that point first to its own instance. False when the
// system refuses.
bool drop_others_adverts(int fd, const std::string& service_type, const std::string& instance);

// Where a packet is peeked into: its bytes, its sender and what the socket tells of it.
struct PeekRoom {
  std::span<unsigned char> bytes;
  sockaddr_in from{};
  iovec part{};
  alignas(cmsghdr) std::array<unsigned char, 256> control{};

  msghdr message();  // into this room, for recvmsg
};

// Drops, from the library's mDNS sockets, the packets that do not concern `interest`, before the library
// reads them. Only the responder's thread uses it.
class PacketFilter {
 public:
  static constexpr int kPeekedAtOnce = 32;

  explicit PacketFilter(PacketInterest interest) : judged_(std::move(interest)) {
    for (std::size_t part = 0; part < parts_.size(); ++part)
      parts_[part].bytes = std::span(batch_room_).subspan(part * kPartBytes, kPartBytes);
  }

  // The library's poll: as poll(2), having first dropped the packets queued ahead of the first that concerns
  // the responder, and the one-shot questions asked again too soon. A socket that held only others' packets
  // rests a moment. `filter` is a PacketFilter.
  static int poll(struct pollfd* fds, unsigned count, int timeout, void* filter);

  // The records, as their packets' headers count them, of the packets that the library was let read; a
  // packet may count more than once.
  std::uint64_t records_let_in() const { return records_let_in_; }

  // Called whenever the library opens or closes its sockets, whose numbers may then be another's.
  void forget_sockets() {
    sockets_.clear();
    resting_until_.clear();
    judged_.forget();
    one_shot_.forget();
  }

 private:
  struct Socket {
    bool is_mdns = false;
    bool walks = false;  // peeking walks its queue, so that what is judged is dropped together
  };
  enum class Queue { kEmpty, kOthersOnly, kConcerned };
  // Packets of a batch are peeked into parts of this size, one each; a larger one is peeked alone.
  static constexpr std::size_t kPartBytes = 9216;

  Queue drop_until_concerned(int fd, bool walks);

  JudgedPackets judged_;
  OneShotQuestions one_shot_;
  using Clock = std::chrono::steady_clock;
  std::map<int, Socket> sockets_;                                        // by descriptor, as found
  std::vector<unsigned char> room_ = std::vector<unsigned char>(65536);  // a whole packet, whatever its size
  std::vector<unsigned char> batch_room_ = std::vector<unsigned char>(kPeekedAtOnce * kPartBytes);
  std::array<PeekRoom, kPeekedAtOnce> parts_;
  std::map<int, Clock::time_point> resting_until_;
  Clock::time_point rest_ends_;  // of the rest that a socket now begins
  std::uint64_t records_let_in_ = 0;
};

}  // namespace pos::net
