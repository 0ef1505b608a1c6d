// Support for unit tests.
#pragma once

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace pos::net {

namespace testing_detail {

[[noreturn]] inline void server_no_longer_answers(std::string_view step, int error) {
  throw std::logic_error(std::string("the server no longer answers: ") + std::string(step) + ": " +
                         ERR_error_string(ERR_get_error(), nullptr) + " (" + std::strerror(error) + ")");
}

// A connect that a signal interrupts goes on in the background: wait for its outcome.
inline int connect_to_loopback(std::uint16_t port) {
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address{AF_INET, htons(port), {htonl(INADDR_LOOPBACK)}, {}};
  if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return socket;
  int error = errno;
  if (error == EINTR) {
    pollfd writable{socket, POLLOUT, 0};
    while (::poll(&writable, 1, -1) < 0 && errno == EINTR) continue;
    socklen_t length = sizeof error;
    ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length);
  }
  if (error == 0) return socket;
  ::close(socket);
  server_no_longer_answers("connect", error);
}

struct TlsOutcome {
  int result = 0;
  int error = 0;  // errno, when the step failed
};

// Repeats a TLS step that a signal interrupted.
template <class Step>
TlsOutcome tls_step(SSL* tls, Step step) {
  for (;;) {
    ERR_clear_error();
    errno = 0;
    const TlsOutcome outcome{step(), errno};
    if (outcome.result > 0) return outcome;
    const int reason = SSL_get_error(tls, outcome.result);
    const bool interrupted = reason == SSL_ERROR_WANT_READ || reason == SSL_ERROR_WANT_WRITE ||
                             (reason == SSL_ERROR_SYSCALL && outcome.error == EINTR);
    if (!interrupted) return outcome;
  }
}

class Descriptor {
 public:
  explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
  Descriptor(const Descriptor&) = delete;
  ~Descriptor() { ::close(descriptor_); }
  int get() const { return descriptor_; }

 private:
  int descriptor_;
};

}  // namespace testing_detail

// Sends raw bytes to a server on this PC over TLS, trusting any certificate, and returns what it answers
// until it closes. A signal never cuts it short, so only a server that refuses the connection or the
// handshake makes it throw, with a std::logic_error. The caller ignores SIGPIPE.
inline std::string exchange_over_tls(std::uint16_t port, std::string_view bytes) {
  using namespace testing_detail;
  static SSL_CTX* const context = SSL_CTX_new(TLS_client_method());
  const Descriptor socket(connect_to_loopback(port));
  const std::unique_ptr<SSL, decltype(&SSL_free)> tls(SSL_new(context), SSL_free);
  SSL_set_fd(tls.get(), socket.get());
  if (const auto handshake = tls_step(tls.get(), [&] { return SSL_connect(tls.get()); });
      handshake.result != 1) {
    server_no_longer_answers("handshake", handshake.error);
  }
  while (!bytes.empty()) {
    const int size = static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20));
    const int written = tls_step(tls.get(), [&] { return SSL_write(tls.get(), bytes.data(), size); }).result;
    if (written <= 0) break;  // the server may close before it has read everything
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  ::shutdown(socket.get(), SHUT_WR);
  std::string answer;
  for (char piece[4096];;) {
    const int read = tls_step(tls.get(), [&] { return SSL_read(tls.get(), piece, sizeof piece); }).result;
    if (read <= 0) break;
    answer.append(piece, static_cast<std::size_t>(read));
  }
  return answer;
}

}  // namespace pos::net
