#include "net/mdns_packet.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>

namespace pos::net {
namespace {

constexpr std::uint16_t kPointer = 12;
constexpr std::size_t kHeaderBytes = 12;
constexpr std::size_t kMaxNameBytes = 255;
constexpr std::string_view kServiceTypes = "_services._dns-sd._udp.local";
constexpr std::uint16_t kMdnsPort = 5353;
constexpr std::size_t kMaxPacketBytes = 9216;
// Dropped at most in one turn, so that a flood faster than this keeps the responder's timers going.
constexpr int kMaxDroppedAtOnce = 256;
// A socket that held only others' packets is looked at again only after this, so that a flood wakes the
// responder seldom and is dropped in batches, while what concerns it waits a little at most.
constexpr std::chrono::milliseconds kRest{100};

class Reader {
 public:
  explicit Reader(std::span<const unsigned char> packet) : packet_(packet) {}

  bool has(std::size_t bytes) const { return at_ + bytes <= packet_.size(); }
  std::size_t at() const { return at_; }
  void skip(std::size_t bytes) { at_ += bytes; }

  std::uint16_t read16() {
    const auto value = static_cast<std::uint16_t>(packet_[at_] << 8 | packet_[at_ + 1]);
    at_ += 2;
    return value;
  }

  // A name, following compression pointers only backwards, so that every loop ends.
  std::optional<DnsName> read_name() {
    DnsName name;
    std::size_t bytes = 0;
    std::size_t at = at_;
    std::optional<std::size_t> after_pointer;
    for (;;) {
      if (at >= packet_.size()) return std::nullopt;
      const unsigned char length = packet_[at];
      if ((length & 0xC0) == 0xC0) {
        if (at + 1 >= packet_.size()) return std::nullopt;
        const std::size_t target = (length & 0x3F) << 8 | packet_[at + 1];
        if (target >= at) return std::nullopt;
        if (!after_pointer) after_pointer = at + 2;
        at = target;
        continue;
      }
      if ((length & 0xC0) != 0) return std::nullopt;
      if (length == 0) break;
      bytes += length + 1;
      if (bytes > kMaxNameBytes || at + 1 + length > packet_.size()) return std::nullopt;
      name.emplace_back(reinterpret_cast<const char*>(&packet_[at + 1]), length);
      at += 1 + length;
    }
    at_ = after_pointer.value_or(at + 1);
    return name;
  }

 private:
  std::span<const unsigned char> packet_;
  std::size_t at_ = 0;
};

std::vector<std::string> labels_of(std::string_view name) {
  std::vector<std::string> labels;
  while (!name.empty()) {
    const auto dot = name.find('.');
    labels.emplace_back(name.substr(0, dot));
    name = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  }
  return labels;
}

bool same_label(std::string_view one, std::string_view other) {
  return std::ranges::equal(one, other, [](char a, char b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(a) == lower(b);
  });
}

bool same_name(const DnsName& one, const std::vector<std::string>& other) {
  return std::ranges::equal(one, other, same_label);
}

// The instance label of a name that is the instance of a service of `type`, such as "x._name._tcp.local".
std::optional<std::string_view> instance_of(const DnsName& name, const std::vector<std::string>& type) {
  if (name.size() != type.size() + 1) return std::nullopt;
  if (!std::ranges::equal(std::span(name).subspan(1), type, same_label)) return std::nullopt;
  return name.front();
}

bool is_mdns_socket(int fd) {
  int type = 0;
  socklen_t length = sizeof type;
  if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_DGRAM) return false;
  sockaddr_in address{};
  length = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return false;
  return address.sin_family == AF_INET && ntohs(address.sin_port) == kMdnsPort;
}

enum class Queue { kEmpty, kOthersOnly, kConcerned };

// Its answers, authorities and additionals, as its header counts them.
std::size_t record_count(std::span<const unsigned char> packet) {
  Reader reader(packet);
  if (!reader.has(kHeaderBytes)) return 0;
  reader.skip(6);
  return reader.read16() + reader.read16() + reader.read16();
}

// What the socket's queue held ahead of its first packet that concerns the responder, which is left there.
// Adds the records of the packet left there to `records`.
Queue drop_until_concerned(int fd, const PacketInterest& interest, std::uint64_t& records) {
  std::array<unsigned char, kMaxPacketBytes> packet;  // NOLINT(cppcoreguidelines-pro-type-member-init)
  for (int dropped = 0; dropped < kMaxDroppedAtOnce; ++dropped) {
    const auto size = ::recv(fd, packet.data(), packet.size(), MSG_PEEK | MSG_DONTWAIT);
    if (size < 0) return dropped == 0 ? Queue::kEmpty : Queue::kOthersOnly;
    const std::span read(packet.data(), static_cast<std::size_t>(size));
    if (interest.concerns(read)) {
      records += record_count(read);
      return Queue::kConcerned;
    }
    ::recv(fd, packet.data(), 1, MSG_DONTWAIT);
  }
  return Queue::kOthersOnly;
}

}  // namespace

int PacketFilter::poll(pollfd* fds, unsigned count, int timeout, void* filter) {
  auto& self = *static_cast<PacketFilter*>(filter);
  const auto now = Clock::now();
  // A resting socket is left out, as a negative descriptor, until its rest is over.
  for (unsigned at = 0; at < count; ++at) {
    const auto resting = self.resting_until_.find(fds[at].fd);
    if (resting == self.resting_until_.end()) continue;
    if (resting->second <= now) {
      self.resting_until_.erase(resting);
      continue;
    }
    const auto rest = std::chrono::ceil<std::chrono::milliseconds>(resting->second - now).count();
    timeout = timeout < 0 ? static_cast<int>(rest) : std::min(timeout, static_cast<int>(rest));
    fds[at].fd = ~fds[at].fd;
  }
  int ready = ::poll(fds, count, timeout);
  for (unsigned at = 0; at < count; ++at) {
    auto& polled = fds[at];
    if (polled.fd < 0) polled.fd = ~polled.fd;
    if ((polled.revents & POLLIN) == 0) continue;
    const auto known = self.is_mdns_.try_emplace(polled.fd, false);
    if (known.second) known.first->second = is_mdns_socket(polled.fd);
    if (!known.first->second) continue;
    const auto queue = drop_until_concerned(polled.fd, self.interest_, self.records_let_in_);
    if (queue == Queue::kConcerned) continue;
    if (queue == Queue::kOthersOnly) self.resting_until_[polled.fd] = Clock::now() + kRest;
    polled.revents = static_cast<short>(polled.revents & ~POLLIN);
    if (polled.revents == 0) --ready;
  }
  return ready;
}

std::optional<DnsPacketNames> read_packet_names(std::span<const unsigned char> packet) {
  Reader reader(packet);
  if (!reader.has(kHeaderBytes)) return std::nullopt;
  reader.skip(2);
  DnsPacketNames names{.is_query = (reader.read16() & 0x8000) == 0};
  const std::size_t questions = reader.read16();
  const std::size_t records = reader.read16() + reader.read16() + reader.read16();
  for (std::size_t question = 0; question < questions; ++question) {
    auto name = reader.read_name();
    if (!name || !reader.has(4)) return std::nullopt;
    reader.skip(4);
    names.questions.push_back(std::move(*name));
  }
  for (std::size_t record = 0; record < records; ++record) {
    auto owner = reader.read_name();
    if (!owner || !reader.has(10)) return std::nullopt;
    DnsRecordName read{.owner = std::move(*owner), .type = reader.read16()};
    reader.skip(6);
    const std::size_t length = reader.read16();
    if (!reader.has(length)) return std::nullopt;
    const std::size_t end = reader.at() + length;
    if (read.type == kPointer) {
      auto pointed = reader.read_name();
      if (!pointed || reader.at() != end) return std::nullopt;
      read.pointed = std::move(*pointed);
    } else {
      reader.skip(length);
    }
    names.records.push_back(std::move(read));
  }
  return names;
}

PacketInterest::PacketInterest(const std::string& service_type,
                               const std::optional<Announcement>& announcement,
                               std::optional<AdvertInterest> interest)
    : type_(labels_of(service_type)),
      service_types_(labels_of(kServiceTypes)),
      interest_(std::move(interest)) {
  if (!announcement) return;
  Name service{announcement->instance};
  service.insert(service.end(), type_.begin(), type_.end());
  own_ = {std::move(service), {announcement->instance, "local"}};
}

bool PacketInterest::is_own(const DnsName& name) const {
  return std::ranges::any_of(own_, [&](const Name& own) { return same_name(name, own); });
}

bool PacketInterest::is_sought(const DnsName& name, Judged& judged) const {
  if (!interest_) return false;
  auto instance = instance_of(name, type_);
  if (!instance && name.size() == 2 && same_label(name[1], "local")) instance = name[0];
  if (!instance) return false;
  // An advert names its instance in three records and its host in a fourth.
  const auto earlier = std::ranges::find(judged, *instance, &std::pair<std::string_view, bool>::first);
  if (earlier != judged.end()) return earlier->second;
  const bool sought = interest_->is_sought_name(*instance);
  judged.emplace_back(*instance, sought);
  return sought;
}

bool PacketInterest::concerns(std::span<const unsigned char> packet) const {
  const auto names = read_packet_names(packet);
  if (!names) return false;
  if (names->is_query && !own_.empty()) {
    const auto asks_for_us = [&](const DnsName& question) {
      return same_name(question, type_) || same_name(question, service_types_) || is_own(question);
    };
    if (std::ranges::any_of(names->questions, asks_for_us)) return true;
  }
  Judged judged;
  return std::ranges::any_of(names->records, [&](const DnsRecordName& record) {
    if (is_own(record.owner)) return true;  // a probe or an answer that may collide with ours
    if (names->is_query) return false;
    if (record.type == kPointer && same_name(record.owner, type_))
      return is_own(record.pointed) || is_sought(record.pointed, judged);
    return is_sought(record.owner, judged);
  });
}

}  // namespace pos::net
