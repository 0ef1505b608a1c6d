#include "mesh/peers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "db/testing.h"
#include "net/json_server.h"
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

}  // namespace
}  // namespace pos::mesh
