#include "net/json_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "net/http_client.h"
#include "net/testing.h"

namespace pos::net {
namespace {

// The local ports of this process's own sockets that are connected to the server on this PC.
std::set<std::uint16_t> own_connections_to(std::uint16_t port) {
  std::set<std::uint16_t> ports;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int descriptor = std::stoi(entry.path().filename());
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || !S_ISSOCK(status.st_mode)) continue;
    sockaddr_in peer{};
    sockaddr_in own{};
    socklen_t length = sizeof peer;
    if (getpeername(descriptor, reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
        peer.sin_family != AF_INET || ntohs(peer.sin_port) != port) {
      continue;
    }
    length = sizeof own;
    if (getsockname(descriptor, reinterpret_cast<sockaddr*>(&own), &length) == 0)
      ports.insert(ntohs(own.sin_port));
  }
  return ports;
}

class JsonServerTest : public testing::Test {
 protected:
  JsonServerTest() {
    setenv("BRIMVALE_NETWORK", "loopback", 1);
    JsonService service{.invalid_request_text = "Invalid request",
                        .too_large_text = "Request too large",
                        .max_body_bytes = 64,
                        .max_json_values = 4,
                        .handler_threads = 1};
    service.admit = [this](const RequestHead& head) {
      const std::scoped_lock lock(mutex);
      connections_admitted_over.merge(own_connections_to(server->port()));
      if (head.authorizations != std::vector<std::string>{"Bearer secret"}) throw Error("Untrusted");
    };
    service.handle = [this](const RequestHead& head, const Json& body) {
      ++handled;
      if (head.path != "/echo") throw Error("Unknown");
      return body;
    };
    server = std::make_unique<JsonServer>(identity, service);
  }

  HttpRequest post(const std::string& body, const std::string& address = "shop.local") const {
    return {"POST",
            "https://" + address + ":" + std::to_string(server->port()) + "/echo",
            {{"Authorization", "Bearer secret"}},
            body};
  }

  static HttpClientOptions trusting(const TlsIdentity& root) {
    return {.peer = PinnedPeer{root.certificate_pem, "127.0.0.1"}};
  }

  TlsIdentity identity = generate_self_signed("shop.local");
  HttpClient client{trusting(identity)};
  std::atomic<int> handled = 0;
  std::mutex mutex;
  std::set<std::uint16_t> connections_admitted_over;  // their local ports at this end
  std::unique_ptr<JsonServer> server;
};

TEST_F(JsonServerTest, AnswersThroughAPinnedClientDespiteAProxySetting) {
  setenv("https_proxy", "http://127.0.0.1:1", 1);
  for (int round = 0; round < 3; ++round) {
    const auto response = client.send(post(R"({"b":1,"a":2.5})"));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, R"({"a":2.5,"b":1})");
    EXPECT_EQ(response.headers.at("content-type"), "application/json");
  }
  unsetenv("https_proxy");
}

TEST_F(JsonServerTest, RefusesBadRequestsWithoutRunningTheHandler) {
  auto with_header = [&](const char* name, const char* value) {
    auto request = post("1");
    request.headers.emplace_back(name, value);
    return request;
  };
  auto get = post("1");
  get.method = "GET";
  EXPECT_EQ(client.send(post("0")).body, "0");  // so that this address may go on after refusals
  const std::pair<HttpRequest, std::string> cases[] = {
      {get, "Invalid request"},
      {with_header("origin", "https://example.test"), "Invalid request"},
      {with_header("Transfer-Encoding", "chunked"), "Invalid request"},
      {with_header("X-Padding", std::string(20'000, 'x').c_str()), "Invalid request"},
      {post(std::string(65, '1')), "Request too large"},
      {with_header("Authorization", "Bearer other"), "Untrusted"},
  };
  for (const auto& [request, text] : cases) {
    const auto response = client.send(request);
    EXPECT_EQ(response.status, 409) << request.headers.back().first;
    EXPECT_EQ(response.body, R"({"error":")" + text + R"("})");
  }
  EXPECT_EQ(client.send(post("{")).status, 409);
  EXPECT_TRUE(client.send(post("[0,[0],0]")).body.starts_with(R"({"error":"too many values at)"));
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(client.send(post("1" + std::string(63, ' '))).body, "1");
  EXPECT_EQ(client.send(post("[[0],0]")).body, "[[0],0]");
}

// A refused request closes its connection, so that a stranger holds none; a served one keeps it for the next
// request. Each connection is seen by its port at this end. An address never served opens only a few at
// once: further ones are closed before their handshake, until a while has passed. One served is let go on.
TEST_F(JsonServerTest, ARefusedRequestClosesItsConnectionAndAStrangersNextOnesWait) {
  auto stranger = post("1");
  stranger.headers = {{"Authorization", "Bearer guess"}};
  for (int guess = 0; guess < 4; ++guess) EXPECT_EQ(client.send(stranger).body, R"({"error":"Untrusted"})");
  try {
    client.send(stranger);
    ADD_FAILURE() << "a fifth connection at once";
  } catch (const TransportError& error) {
    EXPECT_FALSE(error.may_have_been_delivered()) << error.what();
  }
  for (;;) {
    try {
      EXPECT_EQ(client.send(post("2")).body, "2");
      break;
    } catch (const TransportError&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  for (int request = 0; request < 2; ++request) EXPECT_EQ(client.send(post("2")).body, "2");
  for (int guess = 0; guess < 8; ++guess) EXPECT_EQ(client.send(stranger).body, R"({"error":"Untrusted"})");
  const std::scoped_lock lock(mutex);
  EXPECT_EQ(connections_admitted_over.size(), 4U + 1U + 7U);  // the first guess after goes over the served
  EXPECT_EQ(handled, 3);
}

TEST_F(JsonServerTest, AnotherCertificateOrNameIsNeverSentTheRequest) {
  const HttpClient stranger(trusting(generate_self_signed("shop.local")));
  for (const auto& [sender, name] : {std::pair{&stranger, "shop.local"}, {&client, "other.local"}}) {
    try {
      sender->send(post("1", name));
      ADD_FAILURE() << "trusted " << name;
    } catch (const TransportError& error) {
      EXPECT_FALSE(error.may_have_been_delivered()) << error.what();
    }
  }
  EXPECT_EQ(handled, 0);
}

// From another address, as another PC: what one holds takes none of another's room.
TEST_F(JsonServerTest, SilentSocketsStarveNobody) {
  std::vector<int> sockets;
  const sockaddr_in address{AF_INET, htons(server->port()), {htonl(INADDR_LOOPBACK)}, {}};
  const sockaddr_in elsewhere{AF_INET, 0, {htonl(INADDR_LOOPBACK + 1)}, {}};
  for (int count = 0; count < 200; ++count) {
    sockets.push_back(socket(AF_INET, SOCK_STREAM, 0));
    ASSERT_EQ(bind(sockets.back(), reinterpret_cast<const sockaddr*>(&elsewhere), sizeof elsewhere), 0);
    ASSERT_EQ(connect(sockets.back(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  }
  EXPECT_EQ(client.send(post("7")).body, "7");
  server.reset();
  for (const int descriptor : sockets) close(descriptor);
}

// One silent connection from each of many addresses, as a stranger with many PCs or addresses holds them,
// leaves room for a newcomer, and for each of a counter's connections that open at once; so do connections
// whose request was refused.
TEST_F(JsonServerTest, StrangersOnManyAddressesGiveWayToANewcomer) {
  const sockaddr_in address{AF_INET, htons(server->port()), {htonl(INADDR_LOOPBACK)}, {}};
  const auto connect_from = [&](std::uint32_t from) {
    const int descriptor = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in local{AF_INET, 0, {htonl(INADDR_LOOPBACK + from)}, {}};
    EXPECT_EQ(bind(descriptor, reinterpret_cast<const sockaddr*>(&local), sizeof local), 0);
    EXPECT_EQ(connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    return descriptor;
  };
  std::vector<int> sockets;
  for (std::uint32_t from = 1; from <= 200; ++from) sockets.push_back(connect_from(from));
  const auto closed = [&] {
    return std::ranges::count_if(sockets, [](int descriptor) {
      char byte = 0;
      return recv(descriptor, &byte, 1, MSG_DONTWAIT) == 0 || errno == ECONNRESET;
    });
  };
  while (closed() < 200 - 128) std::this_thread::yield();  // all accepted: the server is full
  std::vector<std::thread> counters;
  std::atomic<int> answered = 0;
  for (int connection = 0; connection < 4; ++connection) {
    counters.emplace_back([&] {
      try {
        answered += HttpClient(trusting(identity)).send(post("7")).body == "7";
      } catch (const TransportError& error) {
        ADD_FAILURE() << error.what();
      }
    });
  }
  for (auto& counter : counters) counter.join();
  EXPECT_EQ(answered, 4);
  server.reset();
  for (const int descriptor : sockets) close(descriptor);
}

TEST_F(JsonServerTest, AnAnswerOverTheLimitIsCutOff) {
  auto options = trusting(identity);
  options.max_body_bytes = 4;
  EXPECT_EQ(HttpClient(options).send(post("1234")).body, "1234");
  EXPECT_THROW(HttpClient(options).send(post("12345")), BodyTooLarge);
}

// The fuzzer's timer interrupts the raw client often; that must never look like a server gone quiet.
TEST_F(JsonServerTest, ARawClientRidesOutSignals) {
  struct sigaction ignoring {};
  struct sigaction previous {};
  ignoring.sa_handler = [](int) {};  // without SA_RESTART, as the fuzzer's own handler
  sigaction(SIGUSR1, &ignoring, &previous);
  std::signal(SIGPIPE, SIG_IGN);
  const std::string request =
      "POST /echo HTTP/1.1\r\nAuthorization: Bearer secret\r\nConnection: close\r\nContent-Length: 1\r\n\r\n7";
  {
    const std::jthread interrupter([client = pthread_self()](const std::stop_token& stop) {
      while (!stop.stop_requested()) {
        pthread_kill(client, SIGUSR1);
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
    });
    for (int round = 0; round < 50; ++round) {
      const auto answer = exchange_over_tls(server->port(), request);
      EXPECT_TRUE(answer.starts_with("HTTP/1.1 200") && answer.ends_with("\r\n\r\n7")) << answer;
    }
  }
  sigaction(SIGUSR1, &previous, nullptr);
}

}  // namespace
}  // namespace pos::net
