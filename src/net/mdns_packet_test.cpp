/*
 * Builds mDNS packets byte by byte and checks what becomes of them at four stages: parsing into
 * names, deciding whether a packet concerns this service, limiting one-shot questions, and
 * dropping by the system at a socket. The helpers nest: names go into records, records into
 * packets, so a case can be written as a short list and then bent out of shape by hand. The first
 * three stages run on plain bytes and times passed in, with no network and no waiting. The last
 * one sends real multicast over loopback and needs a network of its own.
 */
#include "net/mdns_packet.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "net/mdns_flood_testing.h"

namespace pos::net {
namespace {

using Bytes = std::vector<unsigned char>;

// DNS record type numbers for PTR, TXT, SRV and A, written as they stand on the wire. The 12 in
// the byte pairs {0xC0, 12} below is something else: an offset just past the 12-byte header.
constexpr std::uint16_t kPointer = 12;
constexpr std::uint16_t kText = 16;
constexpr std::uint16_t kService = 33;
constexpr std::uint16_t kAddress = 1;
// The trailing dot makes no difference to name(), which yields the same bytes with or without it.
constexpr const char* kType = "_till._tcp.local.";

// Encodes a dotted name as DNS labels, a length byte before each and a zero at the end:
// "till-1.local" becomes 6 till-1 5 local 0. An empty string gives only the zero. Lengths are not
// checked, so keep labels to 63 bytes. A label that itself holds a dot can't be made here and has
// to be spelled out in bytes.
Bytes name(const std::string& dotted) {
  Bytes bytes;
  for (std::size_t at = 0; at < dotted.size();) {
    // With no dot left, find returns npos; capping it at the size makes the rest the last label
    // and then ends the loop.
    const auto dot = std::min(dotted.find('.', at), dotted.size());
    bytes.push_back(static_cast<unsigned char>(dot - at));
    bytes.insert(bytes.end(), dotted.begin() + static_cast<std::ptrdiff_t>(at),
                 dotted.begin() + static_cast<std::ptrdiff_t>(dot));
    at = dot + 1;
  }
  bytes.push_back(0);
  return bytes;
}

// Network order, high byte first: 300 becomes 1, 44. Bits above the sixteenth are lost.
void append16(Bytes& bytes, std::size_t value) {
  bytes.push_back(static_cast<unsigned char>(value >> 8));
  bytes.push_back(static_cast<unsigned char>(value & 0xFF));
}

struct Record {
  std::string owner;
  std::uint16_t type;
  Bytes data;
};

// Writes the 12-byte header, then questions, then records. Records are counted as answers even
// when response is false, and the authority and additional counts stay zero. Names are written in
// full, without compression.
Bytes packet(bool response, const std::vector<std::string>& questions, const std::vector<Record>& records) {
  // 0x84 sets the response bit and the authoritative bit; the two bytes before it are the packet's
  // id.
  Bytes bytes{0, 0, static_cast<unsigned char>(response ? 0x84 : 0), 0};
  append16(bytes, questions.size());
  append16(bytes, records.size());
  append16(bytes, 0);
  append16(bytes, 0);
  for (const auto& question : questions) {
    const auto asked = name(question);
    bytes.insert(bytes.end(), asked.begin(), asked.end());
    // Every question asks for a PTR record of the Internet class, also one that names a host.
    append16(bytes, kPointer);
    append16(bytes, 1);
  }
  for (const auto& [owner, type, data] : records) {
    const auto owned = name(owner);
    bytes.insert(bytes.end(), owned.begin(), owned.end());
    append16(bytes, type);
    append16(bytes, 1);
    // The time to live, 0x1194 or 4500 seconds, in four bytes.
    bytes.insert(bytes.end(), {0, 0, 0x11, 0x94});
    // The length is taken from the data itself, so a record with malformed contents still has a
    // matching length.
    append16(bytes, data.size());
    bytes.insert(bytes.end(), data.begin(), data.end());
  }
  return bytes;
}

Bytes answer(const std::vector<Record>& records) {
  return packet(true, {}, records);
}

Record pointer_to(const std::string& instance) {
  return {"_till._tcp.local", kPointer, name(instance + "._till._tcp.local")};
}

TEST(MdnsPacket, ReadsCompressedNamesAndRefusesPointersThatLoopOrRunOff) {
  // A pointer record whose target ends with a pointer back to the question's name.
  Bytes compressed = packet(true, {"_till._tcp.local"}, {});
  // Bytes 6 and 7 hold the answer count, which packet() wrote as 0 because the record is added by
  // hand below.
  compressed[7] = 1;  // one answer
  // The two top bits of 0xC0 mark a compression pointer. Offset 12 is where the question's name
  // begins, so the owner reads as _till._tcp.local.
  compressed.insert(compressed.end(), {0xC0, 12});
  append16(compressed, kPointer);
  append16(compressed, 1);
  compressed.insert(compressed.end(), {0, 0, 0, 10});
  // Six bytes of data: the length byte, the three letters of "a.b", and the two-byte pointer. The
  // dot inside the label must not split it in two.
  append16(compressed, 6);
  compressed.insert(compressed.end(), {3, 'a', '.', 'b', 0xC0, 12});
  const auto names = read_packet_names(compressed);
  ASSERT_TRUE(names);
  EXPECT_EQ(names->records.at(0).owner, (DnsName{"_till", "_tcp", "local"}));
  EXPECT_EQ(names->records.at(0).pointed, (DnsName{"a.b", "_till", "_tcp", "local"}));

  Bytes looping = packet(false, {"x.local"}, {});
  // Cuts back to the header, which still claims one question. The name put at offset 12 then
  // points to offset 12, itself.
  looping.resize(12);
  looping.insert(looping.end(), {0xC0, 12, 0, kPointer, 0, 1});
  // The name at offset 12 points ahead to offset 14, where a zero byte would read as a complete
  // empty name. It has to be refused for its direction, not for what it finds there.
  const Bytes forward{0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0xC0, 14, 0, 0, 0, 1};
  Bytes truncated = answer({pointer_to("till-1")});
  // Takes the zero that ends the pointed name, so the record's length claims one byte more than is
  // left.
  truncated.pop_back();
  const Bytes overcounted{0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0};  // 65,535 questions claimed
  for (const auto& broken : {looping, forward, truncated, overcounted, Bytes{0, 0, 0}}) {
    EXPECT_FALSE(read_packet_names(broken));
  }
}

TEST(MdnsPacket, OnlyWhatConcernsThisServiceOrASoughtOneIsHeard) {
  const PacketInterest interest(kType, Announcement{"till-1", 4000, {}},
                                AdvertInterest{.is_sought_name = [](std::string_view instance) {
                                  // The bare prefix counts as sought too, which the row with
                                  // pointer_to("till-") relies on.
                                  return instance.starts_with("till-");
                                }});
  // Announces nothing and seeks nothing, so its column is false in every row.
  const PacketInterest browsing_only(
      kType, std::nullopt, AdvertInterest{.is_sought_name = [](std::string_view) { return false; }});
  // The service rows stop after priority, weight and port, with no target name, so the answer has
  // to come from the record's owner. Address rows are matched by the host's first label:
  // till-2.local is sought, x1.local is not.
  const struct {
    const char* what;
    Bytes packet;
    bool concerns;
    bool concerns_browsing_only;
  } cases[] = {
      {"a question for the type", packet(false, {"_TILL._tcp.local"}, {}), true, false},
      {"a question for this PC's host", packet(false, {"till-1.local"}, {}), true, false},
      {"a question for the types on the network", packet(false, {"_services._dns-sd._udp.local"}, {}), true,
       false},
      {"a question for another type", packet(false, {"_printer._tcp.local"}, {}), false, false},
      {"a probe that claims this PC's host",
       packet(false, {"till-1.local"}, {{"till-1.local", kAddress, {10, 0, 0, 9}}}), true, false},
      {"a sought service's pointer", answer({pointer_to("till-2")}), true, false},
      {"a sought service's port", answer({{"till-2._till._tcp.local", kService, {0, 0, 0, 0, 0, 80}}}), true,
       false},
      {"a sought service's properties", answer({{"till-2._till._tcp.local", kText, {0}}}), true, false},
      {"a sought service's address", answer({{"till-2.local", kAddress, {10, 0, 0, 2}}}), true, false},
      {"a sought service's pointer among made-up ones",
       answer({pointer_to("x1"), pointer_to("x2"), pointer_to("till-")}), true, false},
      {"made-up pointers", answer({pointer_to("x1"), pointer_to("x2")}), false, false},
      {"a made-up service's records",
       answer(
           {{"x1._till._tcp.local", kService, {0, 0, 0, 0, 0, 80}}, {"x1.local", kAddress, {10, 0, 0, 3}}}),
       false, false},
      {"another type's records",
       answer({{"_printer._tcp.local", kPointer, name("till-2._printer._tcp.local")}}), false, false},
      {"a pointer that is not well-formed", answer({{"_till._tcp.local", kPointer, {5, 't', 'i'}}}), false,
       false},
  };
  for (const auto& [what, sent, concerns, concerns_browsing_only] : cases) {
    EXPECT_EQ(interest.concerns(sent), concerns) << what;
    EXPECT_EQ(browsing_only.concerns(sent), concerns_browsing_only) << what;
  }
}

// A service announces itself alone, so a packet that names several services that are not known is a
// stranger's.
TEST(MdnsPacket, APacketOfSeveralUnknownServicesIsNotHeard) {
  int asked = 0;
  // The expected counts fix the order of the checks: two unknown names are refused before
  // is_sought_name is called, and a known name lets the packet in without a call. Only a lone
  // unknown name is asked about, once for its three records together.
  const PacketInterest interest(
      kType, std::nullopt,
      AdvertInterest{.is_sought_name =
                         [&](std::string_view instance) {
                           ++asked;
                           return instance.starts_with("till-");
                         },
                     .is_known_name = [](std::string_view instance) { return instance == "till-9"; }});
  const Record service{"till-2._till._tcp.local", kService, {0, 0, 0, 0, 0, 80}};
  const Record address{"till-2.local", kAddress, {10, 0, 0, 2}};
  const struct {
    const char* what;
    Bytes packet;
    bool concerns;
    int asked;  // of the names not known
  } cases[] = {
      {"one unknown service's advert", answer({pointer_to("till-2"), service, address}), true, 1},
      {"two unknown services' adverts", answer({pointer_to("till-2"), pointer_to("till-3")}), false, 0},
      {"an unknown service's with a known one's", answer({pointer_to("till-2"), pointer_to("till-9")}), true,
       0},
      {"a service that is not sought", answer({pointer_to("x1")}), false, 1},
  };
  for (const auto& [what, sent, concerns, asked_of] : cases) {
    // The lambda counts into this one variable, so it has to start from zero for each row.
    asked = 0;
    EXPECT_EQ(interest.concerns(sent), concerns) << what;
    EXPECT_EQ(asked, asked_of) << what;
  }
}

TEST(MdnsPacket, AOneShotQuestionIsLetInOnceASecondAnInterface) {
  const PacketInterest interest(kType, Announcement{"till-1", 4000, {}}, std::nullopt);
  // The questions come back in lower case with type and class appended, so the same question in
  // other letters gives the same key.
  const auto asked =
      interest.questions_for_us(packet(false, {"_TILL._tcp.local", "_printer._tcp.local"}, {}));
  EXPECT_EQ(asked, std::vector<std::string>{"_till._tcp.local. 12 1"});  // only what is asked of this PC
  EXPECT_TRUE(interest.questions_for_us(answer({pointer_to("till-1")})).empty());

  using namespace std::chrono_literals;
  const auto start = OneShotQuestions::Clock::now();
  OneShotQuestions one_shot;
  const std::vector<std::string> type{"_till._tcp.local. 12 1"};
  const std::vector<std::string> host{"till-1.local. 1 1"};
  EXPECT_TRUE(one_shot.let_in({.fd = 3, .interface = 1}, type, start));
  EXPECT_FALSE(one_shot.let_in({.fd = 3, .interface = 1}, type, start + 900ms));
  EXPECT_TRUE(one_shot.let_in({.fd = 3, .interface = 2}, type, start + 900ms));  // from another interface
  EXPECT_TRUE(
      one_shot.let_in({.fd = 4, .interface = 1}, type, start + 900ms));  // to the other server's socket
  // The new host question lets the packet in and starts its own second, hence the refusal at 950
  // ms. The type's second is not restarted: it still runs from start, which is why the type is let
  // in again at exactly 1 s below.
  EXPECT_TRUE(
      one_shot.let_in({.fd = 3, .interface = 1}, {type[0], host[0]}, start + 900ms));  // one of them is new
  EXPECT_FALSE(one_shot.let_in({.fd = 3, .interface = 1}, host, start + 950ms));
  EXPECT_FALSE(one_shot.let_in({.fd = 3, .interface = 1}, {}, start + 950ms));
  EXPECT_TRUE(one_shot.let_in({.fd = 3, .interface = 1}, type, start + 1s));
  // A packet peeked at again is let in again, but not a copy that came after it.
  EXPECT_TRUE(one_shot.let_in({.fd = 6, .interface = 1, .received_ns = 10}, type, start));
  EXPECT_TRUE(one_shot.let_in({.fd = 6, .interface = 1, .received_ns = 10}, type, start + 10ms));
  EXPECT_FALSE(one_shot.let_in({.fd = 6, .interface = 1, .received_ns = 11}, type, start + 10ms));

  // Questions made up by the thousand take no more room than a few hundred, and let none in meanwhile.
  int let_in = 0;
  // All the questions differ and come at the same instant, so the refusals come from the limit on
  // how many are remembered, not from the one-second rule.
  for (int made_up = 0; made_up < 1000; ++made_up)
    let_in += one_shot.let_in({.fd = 5, .interface = 1}, {std::to_string(made_up) + ".till-1.local. 1 1"},
                              start + 1s)
                  ? 1
                  : 0;
  EXPECT_LT(let_in, 300);
  // Interface 3 has not been used before, so only the lack of room refuses this. Two seconds later
  // the old questions have made way.
  EXPECT_FALSE(one_shot.let_in({.fd = 3, .interface = 3}, type, start + 1s));
  EXPECT_TRUE(one_shot.let_in({.fd = 3, .interface = 3}, type, start + 3s));
}

// What the system lets through to an announcing socket of "till-1": all but answers that point first from the
// type to another instance.
TEST(MdnsPacket, TheSystemDropsOthersAdvertsFromTheAnnouncingSocket) {
  if (!has_own_network()) GTEST_SKIP() << "a network of its own needs root";
  const int announcing = socket(AF_INET, SOCK_DGRAM, 0);
  const int yes = 1;
  // Has to be set before bind, so that the port can be shared with other sockets that set it too.
  setsockopt(announcing, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
  const sockaddr_in port{AF_INET, htons(5353), {htonl(INADDR_ANY)}, {}};
  ASSERT_EQ(bind(announcing, reinterpret_cast<const sockaddr*>(&port), sizeof port), 0);
  const ip_mreqn group{{inet_addr("224.0.0.251")}, {htonl(INADDR_LOOPBACK)}, 0};
  ASSERT_EQ(setsockopt(announcing, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group), 0);
  // A dropped packet shows up as recv giving up after 200 ms instead of blocking for good.
  const timeval wait{0, 200'000};
  setsockopt(announcing, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  ASSERT_TRUE(drop_others_adverts(announcing, kType, "till-1"));
  EXPECT_TRUE(open_mdns_sockets().contains(announcing));

  const int sender = socket(AF_INET, SOCK_DGRAM, 0);
  const in_addr loopback{htonl(INADDR_LOOPBACK)};
  // Sends out through loopback, the interface on which the announcing socket joined the group.
  setsockopt(sender, IPPROTO_IP, IP_MULTICAST_IF, &loopback, sizeof loopback);
  const sockaddr_in to{AF_INET, htons(5353), {inet_addr("224.0.0.251")}, {}};
  // The comparison is by exact bytes and lets a packet through in doubt. till-10 differs from
  // till-1 already in its length byte, 7 against 6. _TILL does not match the type's bytes, and the
  // eight-byte answer ends before its header does, so both are heard.
  const struct {
    const char* what;
    Bytes packet;
    bool heard;
  } cases[] = {
      {"another instance's advert", answer({pointer_to("till-2"), {"till-2.local", kAddress, {10, 0, 0, 2}}}),
       false},
      {"a made-up instance's, that begins with this one's name", answer({pointer_to("till-10")}), false},
      {"this PC's own advert", answer({pointer_to("till-1"), pointer_to("till-2")}), true},
      {"one in other letters", answer({{"_TILL._tcp.local", kPointer, name("till-2._till._tcp.local")}}),
       true},
      {"an answer that begins with an address", answer({{"till-1.local", kAddress, {10, 0, 0, 9}}}), true},
      {"a question for the type", packet(false, {"_till._tcp.local"}, {}), true},
      {"a short answer", Bytes{0, 0, 0x84, 0, 0, 0, 0, 1}, true},
  };
  for (const auto& [what, sent, heard] : cases) {
    // One packet is sent and awaited at a time, so whatever arrives belongs to this row.
    sendto(sender, sent.data(), sent.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    std::array<unsigned char, 9000> received{};
    const auto size = recv(announcing, received.data(), received.size(), 0);
    EXPECT_EQ(size > 0, heard) << what;
    if (size > 0) {
      // Compares the whole packet, so one that arrives shortened fails as well.
      EXPECT_EQ(Bytes(received.begin(), received.begin() + size), sent) << what;
    }
  }
  close(sender);
  close(announcing);
}

}  // namespace
}  // namespace pos::net
