#include "net/json_server.h"

// clang-format off
#include <utility>  // Asio's coroutine header needs it first
// clang-format on

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <limits>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "base/error.h"
#include "net/interfaces.h"

namespace pos::net {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::awaitable;
using asio::use_awaitable;
using asio::ip::tcp;
using Parser = http::request_parser<http::string_body>;

constexpr std::size_t kMaxConnections = 128;
// More than a counter opens to another at once. A PC that holds as many makes room among its own
// connections, at most once in a while: a further connection meanwhile is closed before its handshake costs
// anything. So a stranger who opens them as fast as they are closed leaves no queue of connections to be
// accepted ahead of a counter's and pushes out none of a counter's handshakes, while a counter behind the
// same address as a stranger is let in within a retry or two.
constexpr std::size_t kMaxConnectionsPerAddress = 32;
constexpr std::chrono::milliseconds kRoomAmongOwnEvery{100};
// An address none of whose requests was let in lately opens a few connections at once, as a counter does, and
// then one once in a while; its further connections meanwhile are closed before their handshake costs
// anything. So a stranger with many addresses, refused or silent, costs the server few handshakes a second,
// and turns its room over slowly: on a full server a new connection pushes out the oldest of those that
// proved nothing yet, such as a handshake left unfinished, and a newcomer finishes its handshake and request
// long before its turn comes.
constexpr double kUnprovenAtOnce = 4;
constexpr std::chrono::milliseconds kUnprovenEvery{500};
// An address whose request was let in counts as such for a while after its connections closed.
constexpr std::chrono::minutes kProvenFor{10};
constexpr std::size_t kMaxRememberedAddresses = 4096;
// Handshakes cost a little of a core each, so a stranger's many keep no peer's request waiting behind them.
constexpr unsigned kMaxWaitingThreads = 4;
constexpr std::uint32_t kMaxHeadBytes = 16 * 1024;
// Longer than a client reuses an idle connection, so that it is never closed under a new request.
constexpr std::chrono::seconds kIdleTimeout{150};
constexpr std::chrono::seconds kLingerTimeout{1};

struct Answer {
  http::status status = http::status::ok;
  std::string body;

  static Answer refusal(const std::string& text) {
    return {http::status::conflict, Json::object({{"error", text}}).dump()};
  }
};

// What a connection has shown of itself, in the order in which a full server keeps them.
enum class Standing {
  kRefused,   // its request was refused before its body was read; it is closing
  kUnproven,  // its handshake or a whole request is yet to come, or it was answered only refusals
  kAsking,    // a whole request of it is being answered
  kServed,    // a request of it was served
};

// One peer's socket. Only its strand touches it, apart from `drop` and `standing`.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket socket, asio::ssl::context& tls, const JsonService& service,
             asio::thread_pool& handlers)
      : stream_(std::move(socket), tls), service_(service), handlers_(handlers) {}

  awaitable<void> serve() {
    beast::get_lowest_layer(stream_).socket().set_option(tcp::no_delay(true));
    allow(service_.stall_timeout);
    co_await stream_.async_handshake(asio::ssl::stream_base::server, use_awaitable);
    allow(service_.stall_timeout);
    for (bool open = true; open; allow(kIdleTimeout)) open = co_await serve_request();
    co_await linger();
  }

  Standing standing() const { return standing_; }
  bool was_served() const { return was_served_; }
  void drop() {
    asio::post(stream_.get_executor(),
               [this, self = shared_from_this()] { beast::get_lowest_layer(stream_).close(); });
  }

 private:
  void allow(std::chrono::milliseconds time) { beast::get_lowest_layer(stream_).expires_after(time); }

  // Returns whether the connection can carry another request.
  awaitable<bool> serve_request() {
    Parser parser;
    parser.header_limit(kMaxHeadBytes);
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    beast::error_code failure;
    co_await http::async_read_header(stream_, buffer_, parser, asio::redirect_error(use_awaitable, failure));

    const auto refusal = failure ? service_.invalid_request_text : refusal_of(parser);
    Answer answer = Answer::refusal(refusal.value_or(""));
    bool refused = refusal.has_value();
    if (!refused) answer = co_await answer_request(parser, refused);
    // A request refused before its body was read closes its connection, as a stranger's mostly is: it holds
    // no room meanwhile, and its next guess costs it a handshake.
    const bool keep_alive = !refused && parser.is_done() && parser.get().keep_alive();
    if (answer.status == http::status::ok) {
      standing_ = Standing::kServed;
    } else if (!keep_alive) {
      standing_ = Standing::kRefused;
    } else if (standing_ == Standing::kAsking) {
      standing_ = Standing::kUnproven;
    }
    co_await send(answer, keep_alive);
    co_return keep_alive;
  }

  // What a request is refused with before its body is read; nothing when it may go on.
  std::optional<std::string> refusal_of(const Parser& parser) const {
    const auto& request = parser.get();
    if (request.method() != http::verb::post || request.count(http::field::origin) != 0 ||
        !parser.content_length()) {
      return service_.invalid_request_text;
    }
    if (*parser.content_length() > service_.max_body_bytes) return service_.too_large_text;
    return std::nullopt;
  }

  // `refused` is set when the request is refused before its body is read.
  awaitable<Answer> answer_request(Parser& parser, bool& refused) {
    const RequestHead head = read_head(parser, remote_address());
    if (service_.admit) {
      const std::function<Json()> admit = [&] { return service_.admit(head), Json(); };
      Answer admission = co_await on_handler_thread(admit);
      if (admission.status != http::status::ok) {
        refused = true;
        co_return admission;
      }
    }
    if (const auto failure = co_await read_body(parser)) co_return Answer::refusal(failure.message());
    if (standing_ == Standing::kUnproven) standing_ = Standing::kAsking;
    was_served_ = true;

    const std::function<Json()> handle = [&] {
      return service_.handle(
          head, Json::parse(parser.get().body(), Json::RepeatedKeys::kKeepLast, service_.max_json_values));
    };
    co_return co_await on_handler_thread(handle);
  }

  awaitable<beast::error_code> read_body(Parser& parser) {
    allow(service_.stall_timeout);
    beast::error_code failure;
    co_await http::async_read(stream_, buffer_, parser, asio::redirect_error(use_awaitable, failure));
    co_return failure;
  }

  std::string remote_address() const {
    beast::error_code failure;
    const auto remote = beast::get_lowest_layer(stream_).socket().remote_endpoint(failure);
    return failure ? "" : remote.address().to_string();
  }

  static RequestHead read_head(const Parser& parser, std::string remote_address) {
    RequestHead head{std::string(parser.get().target()), {}, std::move(remote_address)};
    for (auto [field, end] = parser.get().equal_range(http::field::authorization); field != end; ++field) {
      head.authorizations.emplace_back(field->value());
    }
    return head;
  }

  awaitable<Answer> on_handler_thread(const std::function<Json()>& work) {
    return asio::co_spawn(handlers_, run_handler(work), use_awaitable);
  }

  awaitable<Answer> run_handler(const std::function<Json()>& work) const {
    try {
      co_return Answer{http::status::ok, work().dump()};
    } catch (const std::exception& error) {
      Json refusal = Json::object({{"error", error.what()}});
      if (service_.annotate) service_.annotate(error, refusal);
      co_return Answer{http::status::conflict, refusal.dump()};
    }
  }

  awaitable<void> send(const Answer& answer, bool keep_alive) {
    http::response<http::string_body> response(answer.status, 11, answer.body);
    response.set(http::field::content_type, "application/json");
    response.keep_alive(keep_alive);
    response.prepare_payload();
    allow(service_.stall_timeout);
    co_await http::async_write(stream_, response, use_awaitable);
  }

  // Closing a socket with unread bytes resets it, and the peer would lose the refusal just sent.
  awaitable<void> linger() {
    std::array<char, 4096> discarded{};
    allow(kLingerTimeout);
    for (;;)
      co_await beast::get_lowest_layer(stream_).async_read_some(asio::buffer(discarded), use_awaitable);
  }

  beast::ssl_stream<beast::tcp_stream> stream_;
  beast::flat_buffer buffer_;
  const JsonService& service_;
  asio::thread_pool& handlers_;
  std::atomic<Standing> standing_ = Standing::kUnproven;
  // Once a request of it was let in and read whole, whatever its answer, even if it is closing now: its
  // address speaks for a counter, such as a leader whose messages a counter still behind refuses.
  std::atomic<bool> was_served_ = false;
};

}  // namespace

class JsonServer::Listener {
 public:
  Listener(const TlsIdentity& identity, JsonService service)
      : service_(std::move(service)), handlers_(service_.handler_threads) {
    tls_.set_options(asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1);
    tls_.use_certificate_chain(asio::buffer(identity.certificate_pem));
    tls_.use_private_key(asio::buffer(identity.private_key_pem), asio::ssl::context::pem);
    const auto address =
        confined_to_loopback() ? asio::ip::address_v4::loopback() : asio::ip::address_v4::any();
    acceptor_.open(tcp::v4());
    fcntl(acceptor_.native_handle(), F_SETFD, FD_CLOEXEC);
    acceptor_.bind({address, 0});
    acceptor_.listen();
    port_ = acceptor_.local_endpoint().port();
    asio::co_spawn(accepting_, accept_forever(), asio::detached);
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1U, kMaxWaitingThreads);
    for (unsigned thread = 0; thread < threads; ++thread) waiters_.emplace_back([this] { io_.run(); });
  }

  ~Listener() {
    asio::post(accepting_, [this] {
      acceptor_.close();
      const std::lock_guard lock(mutex_);
      for (const auto& held : connections_) held.connection->drop();
    });
    for (auto& waiter : waiters_) waiter.join();
    handlers_.join();
  }

  std::uint16_t port() const { return port_; }

 private:
  awaitable<void> accept_forever() {
    while (acceptor_.is_open()) {
      beast::error_code failure;
      auto socket = co_await acceptor_.async_accept(asio::make_strand(io_),
                                                    asio::redirect_error(use_awaitable, failure));
      if (!acceptor_.is_open()) break;
      if (failure) {
        asio::steady_timer pause(accepting_,
                                 std::chrono::milliseconds(100));  // out of descriptors, most likely
        co_await pause.async_wait(use_awaitable);
        continue;
      }
      const auto executor = socket.get_executor();
      beast::error_code unknown;
      const auto address = socket.remote_endpoint(unknown).address();
      std::shared_ptr<Connection> connection;
      {
        const std::lock_guard lock(mutex_);
        if (make_room(address)) {
          connection = std::make_shared<Connection>(std::move(socket), tls_, service_, handlers_);
          connections_.push_back({connection, address});
          ++held_by_[address].connections;
        } else if (held_by_[address].connections == 0) {
          held_by_.erase(address);
        }
      }
      if (!connection) {
        socket.close(unknown);
        continue;
      }
      asio::co_spawn(executor, connection->serve(), [this, connection, address](const std::exception_ptr&) {
        const std::lock_guard lock(mutex_);
        const auto held = std::ranges::find(connections_, connection, &Held::connection);
        if (held != connections_.end()) forget(held);
        if (connection->was_served()) {
          const auto now = std::chrono::steady_clock::now();
          if (remembers_room_for(1, now)) openers_[address] = {kUnprovenAtOnce, now, now + kProvenFor};
        }
      });
    }
  }

  struct Held {
    std::shared_ptr<Connection> connection;
    asio::ip::address address;

    Standing standing() const { return connection->standing(); }
  };

  // Called with the mutex held, before a connection from `address` is added; false when it is not to be.
  // An address none of whose requests was let in lately must have its allowance left. Room is made among the
  // connections of `address` when it holds its most. On a full server, the oldest of the connections that
  // have proved least gives way; when all have asked or been served, room is made among those of the address
  // that holds the most, unless `address` would then hold as many.
  bool make_room(const asio::ip::address& address) {
    auto& own = held_by_[address];  // erased again by the caller when the connection is refused
    const auto now = std::chrono::steady_clock::now();
    if (!was_served(address, now) && !may_open_unproven(address, now)) return false;
    if (own.connections >= kMaxConnectionsPerAddress) {
      if (now - own.room_made < kRoomAmongOwnEvery) return false;
      own.room_made = now;
      drop(oldest_of(address));
      return true;
    }
    if (connections_.size() < kMaxConnections) return true;
    const auto least = std::ranges::min_element(connections_, {}, &Held::standing);
    if (least->standing() <= Standing::kUnproven) {
      drop(least);
      return true;
    }
    const auto most =
        std::ranges::max_element(held_by_, {}, [](const auto& entry) { return entry.second.connections; });
    if (most->second.connections <= own.connections + 1) return false;
    drop(oldest_of(most->first));
    return true;
  }

  bool was_served(const asio::ip::address& address, std::chrono::steady_clock::time_point now) const {
    const auto known = openers_.find(address);
    if (known != openers_.end() && known->second.proven_until > now) return true;
    return std::ranges::any_of(connections_, [&](const Held& held) {
      return held.address == address && held.connection->was_served();
    });
  }

  // Whether `more` addresses can be remembered, after forgetting those that have nothing to remember.
  bool remembers_room_for(std::size_t more, std::chrono::steady_clock::time_point now) {
    if (openers_.size() + more <= kMaxRememberedAddresses) return true;
    std::erase_if(openers_, [&](const auto& entry) {
      return now - entry.second.updated >= kUnprovenEvery * kUnprovenAtOnce &&
             entry.second.proven_until <= now;
    });
    return openers_.size() + more <= kMaxRememberedAddresses;
  }

  // Kept apart from the addresses that hold connections, since a stranger's address holds none once its
  // connection is closed.
  bool may_open_unproven(const asio::ip::address& address, std::chrono::steady_clock::time_point now) {
    if (!openers_.contains(address) && !remembers_room_for(1, now)) return false;
    auto& allowance = openers_.try_emplace(address, Allowance{kUnprovenAtOnce, now}).first->second;
    const std::chrono::duration<double> since = now - allowance.updated;
    allowance.times =
        std::min(kUnprovenAtOnce, allowance.times + since / std::chrono::duration<double>(kUnprovenEvery));
    allowance.updated = now;
    if (allowance.times < 1) return false;
    allowance.times -= 1;
    return true;
  }

  // The oldest of the connections of `address` that has proved least.
  std::list<Held>::iterator oldest_of(const asio::ip::address& address) {
    auto oldest = connections_.end();
    for (auto held = connections_.begin(); held != connections_.end(); ++held) {
      if (held->address == address && (oldest == connections_.end() || held->standing() < oldest->standing()))
        oldest = held;
    }
    return oldest;
  }

  void drop(std::list<Held>::iterator held) {
    held->connection->drop();
    forget(held);
  }

  // Called with the mutex held.
  void forget(std::list<Held>::iterator held) {
    const auto own = held_by_.find(held->address);
    if (--own->second.connections == 0) held_by_.erase(own);
    connections_.erase(held);
  }

  JsonService service_;
  asio::ssl::context tls_{asio::ssl::context::tls_server};
  asio::io_context io_;
  asio::strand<asio::io_context::executor_type> accepting_{asio::make_strand(io_)};
  asio::thread_pool handlers_;
  tcp::acceptor acceptor_{accepting_};
  std::mutex mutex_;
  std::list<Held> connections_;  // oldest first, under the mutex
  struct Address {
    std::size_t connections = 0;
    std::chrono::steady_clock::time_point room_made;  // among its own connections, last
  };
  std::map<asio::ip::address, Address> held_by_;  // of the addresses that hold any, under the mutex
  struct Allowance {
    double times = 0;  // that the address may still open a connection without a served one
    std::chrono::steady_clock::time_point updated;
    std::chrono::steady_clock::time_point proven_until;  // once one of its connections was served
  };
  std::map<asio::ip::address, Allowance> openers_;  // under the mutex
  std::uint16_t port_ = 0;
  std::vector<std::thread> waiters_;
};

JsonServer::JsonServer(const TlsIdentity& identity, JsonService service) try
    : listener_(std::make_unique<Listener>(identity, std::move(service))) {
} catch (const boost::system::system_error& error) {
  throw Error(error.what());
}

JsonServer::~JsonServer() = default;

std::uint16_t JsonServer::port() const {
  return listener_->port();
}

}  // namespace pos::net
