#include "mesh/peers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <list>
#include <set>
#include <thread>

#include "db/testing.h"
#include "net/json_server.h"
#include "net/mdns_flood_testing.h"
#include "net/testing.h"

namespace pos::mesh {
namespace {

// A counter restarted where no advert reaches it still knows where the others answered last.
TEST(Peers, AnEndpointThatAnsweredIsStillKnownAfterARestart) {
  setenv("BRIMVALE_NETWORK", "loopback", 1);
  const db::TestCounter counter;
  const std::string cluster = "peers-test-" + std::to_string(getpid());
  const auto identity = net::generate_self_signed(cluster + ".local");
  net::JsonService service{.invalid_request_text = "Invalid request",
                           .too_large_text = "Request too large",
                           .max_body_bytes = 64,
                           .max_json_values = 4,
                           .handler_threads = 1};
  service.admit = [](const net::RequestHead&) {};
  service.handle = [](const net::RequestHead&, const Json&) { return Json::object({}); };
  const net::JsonServer server(identity, service);

  const auto config = [&](const char* node) {
    return Config{.cluster_id = cluster, .node_id = node, .certificate = identity.certificate_pem};
  };
  HeardCounters heard;
  std::stop_source stop;
  Peers other(counter.state, config("2"), stop.get_token(), heard);
  other.announce(server.port());
  {
    Peers before(counter.state, config("1"), stop.get_token(), heard);
    before.announce(0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!before.may_have_sent(2, "127.0.0.1") && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    before.post(2, "/health", Json::object({}));
  }
  other.withdraw();

  Peers after(counter.state, config("1"), stop.get_token(), heard);
  EXPECT_TRUE(after.may_have_sent(2, "127.0.0.1"));
  EXPECT_FALSE(after.may_have_sent(3, "127.0.0.1"));
  EXPECT_EQ(after.post(2, "/health", Json::object({})), Json::object({}));
}

template <class Condition>
bool eventually(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!condition() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return condition();
}

// A stranger advertises made-up counters of the mesh's form, each whole and claiming the node its name
// gives, thousands a second. The roster's counters are still found as they start, and so is one outside it
// once the cloud's roster names it or it writes with the credential; the made-up ones are hardly looked at.
TEST(Peers, MadeUpCountersOfTheMeshsFormKeepNoCounterOutAndAreHardlyLookedAt) {
  if (!net::has_own_network()) GTEST_SKIP() << "a network of its own needs root";
  setenv("BRIMVALE_NETWORK", "loopback", 1);
  const db::TestCounter counter;
  const std::string cluster = "peers-flood-" + std::to_string(getpid());
  HeardCounters heard;
  std::stop_source stop;
  std::list<Peers> counters;
  const auto start = [&](const char* node) {
    counters.emplace_back(counter.state,
                          Config{.cluster_id = cluster, .node_id = node, .nodes = {{.id = "1"}, {.id = "2"}}},
                          stop.get_token(), heard);
    counters.back().announce(4000);
  };
  const auto hears = [&](std::set<std::uint64_t> nodes) {
    return eventually([&] { return std::ranges::includes(counters.front().advertised_counters(), nodes); });
  };
  start("1");
  start("3");  // outside the roster, and heard at once on a quiet network
  EXPECT_TRUE(hears({3}));

  constexpr int kMadeUpFrom = 1000;
  net::AdvertFlood flood(
      "_brimvale-mesh._tcp.local",
      [&](int made) { return cluster + "-" + std::to_string(kMadeUpFrom + made); },
      [&](int made) {
        return std::vector<std::string>{"cluster=" + cluster, "node=" + std::to_string(kMadeUpFrom + made)};
      });
  const std::jthread flooding([&](const std::stop_token& flooded) {
    while (!flooded.stop_requested()) {
      flood.send(50);
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
  });
  std::this_thread::sleep_for(std::chrono::seconds(2));
  start("2");
  EXPECT_TRUE(hears({2, 3}));
  start("4");
  start("5");
  counters.front().hear_of_roster({{.id = "1"}, {.id = "2"}, {.id = "4"}});
  EXPECT_FALSE(counters.front().may_have_sent(5, "127.0.0.1"));  // not believed before its advert is heard
  EXPECT_TRUE(hears({2, 3, 4, 5}));
  EXPECT_TRUE(counters.front().may_have_sent(5, "127.0.0.1"));

  const auto advertised = counters.front().advertised_counters();
  const auto made_up =
      std::ranges::count_if(advertised, [](std::uint64_t node) { return node > kMadeUpFrom; });
  EXPECT_EQ(made_up, 0) << "of thousands, five in a packet";
}

}  // namespace
}  // namespace pos::mesh
