#include "net/http_client.h"

#include <fmt/core.h>
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/testing.h"
#include "net/certificate.h"
#include "net/json_server.h"
#include "platform/files.h"

namespace pos::net {
namespace {

constexpr int kNoNamespace = 77;
const std::filesystem::path kSystemRoots = "/etc/ssl/certs";

// The name under which OpenSSL looks a root up in a folder of roots.
std::string hashed_name(const std::string& certificate_pem) {
  const std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(certificate_pem.data(), static_cast<int>(certificate_pem.size())), BIO_free);
  const std::unique_ptr<X509, decltype(&X509_free)> certificate(
      PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), X509_free);
  return fmt::format("{:08x}.0", X509_subject_name_hash(certificate.get()));
}

// Whether a plain client, as the cloud and the update host are reached, completes a TLS handshake.
bool trusts(const JsonServer& server) {
  try {
    HttpClient().send({.url = fmt::format("https://localhost:{}/", server.port())});
    return true;
  } catch (const TransportError& error) {
    if (!std::string_view(error.what()).starts_with("SSL certificate problem")) throw;
    return false;
  }
}

// In a mount namespace of its own, the system's folder of roots holds the server's root, and its bundle
// the public roots. Gives which handshakes succeeded, without and with SSL_CERT_FILE, as a two-digit code.
int trust_without_and_with_a_file() {
  if (::unshare(CLONE_NEWNS) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return kNoNamespace;
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return kNoNamespace;
  const TemporaryFolder roots;
  const auto server_identity = generate_self_signed("localhost");
  // The public roots, which the server's is not among. (A certificate made here would have the subject of
  // the server's, and hide it.)
  const auto bundle = platform::read_existing_file(kSystemRoots / "ca-certificates.crt");
  platform::write_file(roots.path() / hashed_name(server_identity.certificate_pem),
                       server_identity.certificate_pem);
  platform::write_file(roots.path() / "ca-certificates.crt", bundle);
  platform::write_file(roots.path() / "file.pem", bundle);
  if (::mount(roots.path().c_str(), kSystemRoots.c_str(), nullptr, MS_BIND, nullptr) != 0)
    return kNoNamespace;

  setenv("BRIMVALE_NETWORK", "loopback", 1);
  unsetenv("https_proxy");
  unsetenv("HTTPS_PROXY");
  const JsonServer server(server_identity,
                          {.handle = [](const RequestHead&, const Json&) { return Json(); }});
  unsetenv("SSL_CERT_FILE");
  const bool by_the_folder = trusts(server);
  setenv("SSL_CERT_FILE", (kSystemRoots / "file.pem").c_str(), 1);
  return (by_the_folder ? 10 : 0) + (trusts(server) ? 1 : 0);
}

TEST(HttpClientTest, TrustsTheRootsOfSslCertFileInPlaceOfTheSystemsFolder) {
  const pid_t child = ::fork();
  if (child == 0) std::_Exit(trust_without_and_with_a_file());
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kNoNamespace) GTEST_SKIP() << "no mount namespace can be made";
  EXPECT_EQ(WEXITSTATUS(status), 10);  // the folder is the system's, and the file takes its place
}

}  // namespace
}  // namespace pos::net
