#include "net/mdns_packet.h"

#include <linux/filter.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace pos::net {
namespace {

constexpr std::uint16_t kPointer = 12;
constexpr std::size_t kHeaderBytes = 12;
constexpr std::size_t kMaxNameBytes = 255;
constexpr std::string_view kServiceTypes = "_services._dns-sd._udp.local";
constexpr std::uint16_t kMdnsPort = 5353;
// Dropped at most in one turn, so that a flood faster than this keeps the responder's timers going.
constexpr int kMaxDroppedAtOnce = 256;
// Peeked at in one call. A flood of others' packets is judged in batches of these.
constexpr int kPeekedAtOnce = PacketFilter::kPeekedAtOnce;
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

  // A name, following compression pointers only backwards, so that every loop ends. False when it is not
  // well-formed.
  bool read_name(DnsName& name) {
    name.clear();
    std::size_t bytes = 0;
    std::size_t at = at_;
    std::optional<std::size_t> after_pointer;
    for (;;) {
      if (at >= packet_.size()) return false;
      const unsigned char length = packet_[at];
      if ((length & 0xC0) == 0xC0) {
        if (at + 1 >= packet_.size()) return false;
        const std::size_t target = (length & 0x3F) << 8 | packet_[at + 1];
        if (target >= at) return false;
        if (!after_pointer) after_pointer = at + 2;
        at = target;
        continue;
      }
      if ((length & 0xC0) != 0) return false;
      if (length == 0) break;
      bytes += length + 1;
      if (bytes > kMaxNameBytes || at + 1 + length > packet_.size()) return false;
      name.emplace_back(reinterpret_cast<const char*>(&packet_[at + 1]), length);
      at += 1 + length;
    }
    at_ = after_pointer.value_or(at + 1);
    return true;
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

// Names come as sent, nearly always in the case of those they are compared with, and a flood's every
// packet is judged, so the bytes are compared at once first.
bool same_label(std::string_view one, std::string_view other) {
  if (one.size() != other.size()) return false;
  if (one == other) return true;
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

std::optional<int> parse_fd(const std::string& name) {
  if (name.empty() || name.size() > 9 ||
      !std::ranges::all_of(name, [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return std::stoi(name);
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

// Its answers, authorities and additionals, as its header counts them.
std::size_t record_count(std::span<const unsigned char> packet) {
  Reader reader(packet);
  if (!reader.has(kHeaderBytes)) return 0;
  reader.skip(6);
  return reader.read16() + reader.read16() + reader.read16();
}

struct Peeked {
  std::span<const unsigned char> packet;
  std::uint16_t port = 0;        // the sender's
  int interface = 0;             // that it came by, when the socket tells
  std::int64_t received_ns = 0;  // when the socket received it, when it tells
};

// A packet as peeked into `message`, of `size` bytes.
Peeked peeked_in(msghdr& message, std::size_t size) {
  const auto& from = *static_cast<const sockaddr_in*>(message.msg_name);
  const auto& part = *message.msg_iov;
  Peeked peeked{
      .packet = std::span(static_cast<const unsigned char*>(part.iov_base), std::min(size, part.iov_len)),
      .port = ntohs(from.sin_port)};
  for (auto* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_PKTINFO) {
      in_pktinfo info{};
      std::memcpy(&info, CMSG_DATA(header), sizeof info);
      peeked.interface = info.ipi_ifindex;
    } else if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_TIMESTAMPNS) {
      timespec stamp{};
      std::memcpy(&stamp, CMSG_DATA(header), sizeof stamp);
      peeked.received_ns = std::int64_t{stamp.tv_sec} * 1'000'000'000 + stamp.tv_nsec;
    }
  }
  return peeked;
}

// Peeks at the next packet of the queue: with the socket's peek offset on, the one after those peeked
// before. The whole packet is read, so that the offset moves past it.
std::optional<Peeked> peek(int fd, PeekRoom& room) {
  auto message = room.message();
  const auto size = ::recvmsg(fd, &message, MSG_PEEK | MSG_DONTWAIT);
  if (size < 0) return std::nullopt;
  return peeked_in(message, static_cast<std::size_t>(size));
}

void set_peek_offset(int fd, std::size_t offset) {
  const int bytes = static_cast<int>(offset);
  ::setsockopt(fd, SOL_SOCKET, SO_PEEK_OFF, &bytes, sizeof bytes);
}

// Takes the first `count` packets off the queue in one call, reading a byte of each.
void drop(int fd, int count) {
  std::array<unsigned char, kMaxDroppedAtOnce> bytes;  // NOLINT(cppcoreguidelines-pro-type-member-init)
  std::array<iovec, kMaxDroppedAtOnce> parts;          // NOLINT(cppcoreguidelines-pro-type-member-init)
  std::array<mmsghdr, kMaxDroppedAtOnce> messages{};
  for (int at = 0; at < count; ++at) {
    parts[at] = {.iov_base = &bytes[at], .iov_len = 1};
    messages[at].msg_hdr.msg_iov = &parts[at];
    messages[at].msg_hdr.msg_iovlen = 1;
  }
  for (int dropped = 0; dropped < count;) {
    const int taken = ::recvmmsg(fd, &messages[dropped], count - dropped, MSG_DONTWAIT, nullptr);
    if (taken <= 0) return;
    dropped += taken;
  }
}

}  // namespace

msghdr PeekRoom::message() {
  part = {.iov_base = bytes.data(), .iov_len = bytes.size()};
  return {.msg_name = &from,
          .msg_namelen = sizeof from,
          .msg_iov = &part,
          .msg_iovlen = 1,
          .msg_control = control.data(),
          .msg_controllen = control.size(),
          .msg_flags = 0};
}

// What the socket's queue held ahead of its first packet that concerns the responder, which is left there.
// Adds the records of the packet left there to `records_let_in_`. Where the socket's peek offset walks the
// queue, the packets are peeked at many at a time and those judged are dropped together, and the offset is
// set back to the queue's head.
PacketFilter::Queue PacketFilter::drop_until_concerned(int fd, bool walks) {
  const auto lets_in = [&](const Peeked& peeked) {
    if (!judged_.concerns(fd, peeked.received_ns, peeked.packet)) return false;
    if (peeked.port != kMdnsPort &&
        !one_shot_.let_in({.fd = fd, .interface = peeked.interface, .received_ns = peeked.received_ns},
                          judged_.interest().questions_for_us(peeked.packet), OneShotQuestions::Clock::now()))
      return false;
    records_let_in_ += record_count(peeked.packet);
    return true;
  };
  PeekRoom whole{.bytes = room_};
  int others = 0;
  bool concerned = false;
  if (!walks) {
    for (; others < kMaxDroppedAtOnce && !concerned; ++others) {
      const auto peeked = peek(fd, whole);
      if (!peeked) break;
      concerned = lets_in(*peeked);
      if (!concerned) drop(fd, 1);
    }
    if (concerned) return Queue::kConcerned;
    return others == 0 ? Queue::kEmpty : Queue::kOthersOnly;
  }

  std::array<mmsghdr, kPeekedAtOnce> messages{};
  std::size_t offset = 0;  // the bytes of the packets judged, which peeking skips
  while (!concerned && others < kMaxDroppedAtOnce) {
    const int asked = std::min(kPeekedAtOnce, kMaxDroppedAtOnce - others);
    for (int at = 0; at < asked; ++at) messages[at].msg_hdr = parts_[at].message();
    const int peeked = ::recvmmsg(fd, messages.data(), asked, MSG_PEEK | MSG_DONTWAIT, nullptr);
    if (peeked <= 0) break;
    for (int at = 0; at < peeked && !concerned; ++at) {
      auto& message = messages[at].msg_hdr;
      std::optional<Peeked> packet = peeked_in(message, messages[at].msg_len);
      // Too large for its part of the room, so peeked at alone, and those after it in the batch are not
      // whole.
      const bool in_part = (message.msg_flags & MSG_TRUNC) != 0;
      if (in_part) {
        set_peek_offset(fd, offset);
        packet = peek(fd, whole);
        if (!packet) break;
      }
      concerned = lets_in(*packet);
      if (concerned) break;
      ++others;
      offset += packet->packet.size();
      if (in_part) {
        set_peek_offset(fd, offset);
        break;
      }
    }
  }
  drop(fd, others);
  set_peek_offset(fd, 0);
  if (concerned) return Queue::kConcerned;
  return others == 0 ? Queue::kEmpty : Queue::kOthersOnly;
}

namespace {

// The library may leave a packet that it was let read for a later turn, so each packet's moment of arrival
// tells it from a copy of it that came later.
void stamp_arrivals(int fd) {
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
}

// Whether peeking walks the socket's queue from now on, one packet after another.
bool walk_when_peeking(int fd) {
  const int head = 0;
  return ::setsockopt(fd, SOL_SOCKET, SO_PEEK_OFF, &head, sizeof head) == 0;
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
    const auto known = self.sockets_.try_emplace(polled.fd);
    if (known.second) {
      known.first->second.is_mdns = is_mdns_socket(polled.fd);
      known.first->second.walks = known.first->second.is_mdns && walk_when_peeking(polled.fd);
      if (known.first->second.is_mdns) stamp_arrivals(polled.fd);
    }
    if (!known.first->second.is_mdns) continue;
    const auto queue = self.drop_until_concerned(polled.fd, known.first->second.walks);
    if (queue == Queue::kConcerned) continue;
    if (queue == Queue::kOthersOnly) {
      // Sockets that rest together wake together, so that a flood that comes to both wakes the responder
      // once.
      const auto rested = Clock::now();
      if (self.rest_ends_ <= rested) self.rest_ends_ = rested + kRest;
      self.resting_until_[polled.fd] = self.rest_ends_;
    }
    polled.revents = static_cast<short>(polled.revents & ~POLLIN);
    if (polled.revents == 0) --ready;
  }
  return ready;
}

std::set<int> open_mdns_sockets() {
  std::set<int> sockets;
  std::error_code failure;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", failure)) {
    const auto fd = parse_fd(entry.path().filename().string());
    if (fd && is_mdns_socket(*fd)) sockets.insert(*fd);
  }
  return sockets;
}

bool drop_others_adverts(int fd, const std::string& service_type, const std::string& instance) {
  // The socket's filter sees a packet from its UDP header on.
  constexpr std::uint32_t kMessage = 8;
  constexpr std::uint32_t kAccept = 0xFFFFFFFF;
  if (instance.empty() || instance.size() > 63) return false;
  std::string type;  // as sent, uncompressed
  for (const auto& label : labels_of(service_type)) type += static_cast<char>(label.size()) + label;
  type += '\0';
  const std::uint32_t first_record = kMessage + kHeaderBytes;
  const std::uint32_t pointed = first_record + static_cast<std::uint32_t>(type.size()) + 10;
  const std::string own = static_cast<char>(instance.size()) + instance;

  // Each step that finds the packet otherwise jumps to the end: to accept it, or one further to drop it.
  struct Step {
    std::uint16_t code;
    std::uint32_t k;
    bool mismatch_drops;
  };
  std::vector<Step> steps;
  const auto compare = [&](std::uint32_t at, const std::string& bytes, bool mismatch_drops) {
    for (std::size_t done = 0; done < bytes.size();) {
      const std::size_t width = bytes.size() - done >= 4 ? 4 : bytes.size() - done >= 2 ? 2 : 1;
      std::uint32_t value = 0;
      for (std::size_t byte = 0; byte < width; ++byte)
        value = value << 8 | static_cast<unsigned char>(bytes[done + byte]);
      const std::uint16_t size = width == 4 ? BPF_W : width == 2 ? BPF_H : BPF_B;
      steps.push_back({static_cast<std::uint16_t>(BPF_LD | size | BPF_ABS),
                       at + static_cast<std::uint32_t>(done), false});
      steps.push_back({BPF_JMP | BPF_JEQ | BPF_K, value, mismatch_drops});
      done += width;
    }
  };
  steps.push_back({BPF_LD | BPF_W | BPF_LEN, 0, false});
  steps.push_back({BPF_JMP | BPF_JGE | BPF_K, pointed + static_cast<std::uint32_t>(own.size()), false});
  steps.push_back({BPF_LD | BPF_H | BPF_ABS, kMessage + 2, false});
  steps.push_back({BPF_JMP | BPF_JSET | BPF_K, 0x8000, false});  // an answer
  steps.push_back({BPF_LD | BPF_H | BPF_ABS, kMessage + 4, false});
  steps.push_back({BPF_JMP | BPF_JEQ | BPF_K, 0, false});  // with no question
  compare(first_record, type, false);
  compare(first_record + static_cast<std::uint32_t>(type.size()), std::string("\0\x0c", 2), false);
  compare(pointed, own, true);

  std::vector<sock_filter> program;
  const auto accept_at = steps.size();
  for (std::size_t at = 0; at < steps.size(); ++at) {
    const auto& step = steps[at];
    sock_filter instruction{.code = step.code, .jt = 0, .jf = 0, .k = step.k};
    if (BPF_CLASS(step.code) == BPF_JMP) {
      const auto to_end = accept_at - at - 1 + (step.mismatch_drops ? 1 : 0);
      if (to_end > 255) return false;
      instruction.jf = static_cast<std::uint8_t>(to_end);
    }
    program.push_back(instruction);
  }
  program.push_back({.code = BPF_RET | BPF_K, .jt = 0, .jf = 0, .k = kAccept});  // also its own instance
  program.push_back({.code = BPF_RET | BPF_K, .jt = 0, .jf = 0, .k = 0});
  const sock_fprog filter{.len = static_cast<unsigned short>(program.size()), .filter = program.data()};
  return ::setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &filter, sizeof filter) == 0;
}

std::optional<DnsPacketNames> read_packet_names(std::span<const unsigned char> packet) {
  DnsPacketNames names;
  if (!read_packet_names(packet, names)) return std::nullopt;
  return names;
}

bool read_packet_names(std::span<const unsigned char> packet, DnsPacketNames& names) {
  Reader reader(packet);
  if (!reader.has(kHeaderBytes)) return false;
  reader.skip(2);
  names.is_query = (reader.read16() & 0x8000) == 0;
  const std::size_t questions = reader.read16();
  const std::size_t records = reader.read16() + reader.read16() + reader.read16();
  // A question takes five bytes at least and a record eleven, so no count can make room for more than fit.
  if (kHeaderBytes + questions * 5 + records * 11 > packet.size()) return false;
  // Resizing keeps the room of the names already there.
  names.questions.resize(questions);
  for (auto& question : names.questions) {
    if (!reader.read_name(question.name) || !reader.has(4)) return false;
    question.type = reader.read16();
    question.record_class = reader.read16() & 0x7FFF;
  }
  names.records.resize(records);
  for (auto& record : names.records) {
    if (!reader.read_name(record.owner) || !reader.has(10)) return false;
    record.type = reader.read16();
    reader.skip(6);
    const std::size_t length = reader.read16();
    if (!reader.has(length)) return false;
    const std::size_t end = reader.at() + length;
    record.pointed.clear();
    if (record.type == kPointer) {
      if (!reader.read_name(record.pointed) || reader.at() != end) return false;
    } else {
      reader.skip(length);
    }
  }
  return true;
}

bool JudgedPackets::concerns(int fd, std::int64_t received_ns, std::span<const unsigned char> packet) {
  if (received_ns == 0) return interest_.concerns(packet);
  if (const auto judged = judged_.find(received_ns);
      judged != judged_.end() && judged->second.fd != fd && judged->second.size == packet.size()) {
    const bool concerns = judged->second.concerns;
    judged_.erase(judged);
    return concerns;
  }
  const bool concerns = interest_.concerns(packet);
  if (judged_.insert_or_assign(received_ns, Judged{packet.size(), fd, concerns}).second) {
    order_.push_back(received_ns);
    if (order_.size() > kRemembered) {
      judged_.erase(order_.front());
      order_.pop_front();
    }
  }
  return concerns;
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

bool PacketInterest::asks_for_us(const DnsName& question) const {
  return !own_.empty() &&
         (same_name(question, type_) || same_name(question, service_types_) || is_own(question));
}

std::vector<std::string> PacketInterest::questions_for_us(std::span<const unsigned char> packet) const {
  std::vector<std::string> asked;
  const auto names = read_packet_names(packet);
  if (!names || !names->is_query) return asked;
  for (const auto& question : names->questions) {
    if (!asks_for_us(question.name)) continue;
    std::string text;
    for (const auto label : question.name) {
      for (const char c : label) text += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
      text += '.';
    }
    asked.push_back(text + ' ' + std::to_string(question.type) + ' ' + std::to_string(question.record_class));
  }
  return asked;
}

bool OneShotQuestions::let_in(const Arrival& arrival, const std::vector<std::string>& asked,
                              Clock::time_point now) {
  // Peeked again, as the library did not read it at once.
  if (const auto last = last_let_in_.find(arrival.fd);
      arrival.received_ns != 0 && last != last_let_in_.end() && last->second == arrival.received_ns)
    return true;
  if (let_in_.size() >= kMostRemembered)
    std::erase_if(let_in_, [&](const auto& kept) { return kept.second <= now; });
  bool fresh = false;
  for (const auto& question : asked) {
    const auto key = std::to_string(arrival.fd) + ' ' + std::to_string(arrival.interface) + ' ' + question;
    const auto earlier = let_in_.find(key);
    if (earlier != let_in_.end() && earlier->second > now) continue;
    if (earlier == let_in_.end() && let_in_.size() >= kMostRemembered) continue;
    let_in_[key] = now + kInterval;
    fresh = true;
  }
  if (fresh) last_let_in_[arrival.fd] = arrival.received_ns;
  return fresh;
}

std::optional<std::string_view> PacketInterest::instance_named(const DnsName& name) const {
  if (!interest_) return std::nullopt;
  auto instance = instance_of(name, type_);
  if (!instance && name.size() == 2 && same_label(name[1], "local")) instance = name[0];
  return instance;
}

// An advert names its instance in three records and its host in a fourth, so each instance is judged once a
// packet, and a packet that names several that are not known is not heard.
bool PacketInterest::names_sought(const Instances& instances) const {
  if (instances.empty()) return false;
  const auto& known = interest_->is_known_name ? interest_->is_known_name : interest_->is_sought_name;
  if (std::ranges::any_of(instances, [&](std::string_view instance) { return known(instance); })) return true;
  return instances.size() == 1 && interest_->is_sought_name(instances.front());
}

// A flood's every packet is judged, so the names' room is kept from one packet to the next.
bool PacketInterest::concerns(std::span<const unsigned char> packet) const {
  thread_local DnsPacketNames read;
  thread_local Instances instances;
  const auto* names = &read;
  if (!read_packet_names(packet, read)) return false;
  if (names->is_query && !own_.empty()) {
    const auto for_us = [&](const DnsQuestion& question) { return asks_for_us(question.name); };
    if (std::ranges::any_of(names->questions, for_us)) return true;
  }
  instances.clear();
  const auto add = [&](const DnsName& name) {
    const auto instance = instance_named(name);
    if (instance && std::ranges::find(instances, *instance) == instances.end())
      instances.push_back(*instance);
  };
  for (const auto& record : names->records) {
    if (is_own(record.owner)) return true;  // a probe or an answer that may collide with ours
    if (names->is_query) continue;
    if (record.type == kPointer && same_name(record.owner, type_)) {
      if (is_own(record.pointed)) return true;
      add(record.pointed);
    } else {
      add(record.owner);
    }
  }
  return names_sought(instances);
}

}  // namespace pos::net
