/*
 * Fetches the cloud server's certificate on a background thread, verified against the authorities
 * in SSL_CERT_FILE, and then has the web view accept that certificate for the host. It does
 * nothing unless the variable is set and the address is HTTPS. The view and its context are used
 * on the window's thread alone.
 */
#include "shell/trust.h"

#include <thread>

#include "platform/system.h"

namespace pos::shell {
namespace {

constexpr std::chrono::seconds kRetryPause(15);
constexpr guint kConnectTimeoutSeconds = 8;

void verify_against(GSocketClient*, GSocketClientEvent event, GSocketConnectable*, GIOStream* connection,
                    GTlsDatabase* authorities) {
  // At this event the TLS connection exists but its handshake has not begun, so the authorities
  // still take effect.
  if (event == G_SOCKET_CLIENT_TLS_HANDSHAKING)
    g_tls_connection_set_database(G_TLS_CONNECTION(connection), authorities);
}

// Null unless the server is reached and one of the authorities vouches for it under its name.
GTlsCertificate* fetch_verified_certificate(GSocketConnectable* server, GTlsDatabase* authorities) {
  g_autoptr(GSocketClient) client = g_socket_client_new();
  g_socket_client_set_tls(client, TRUE);
  g_socket_client_set_timeout(client, kConnectTimeoutSeconds);
  on_signal(client, "event", verify_against, authorities);
  g_autoptr(GSocketConnection) connection = g_socket_client_connect(client, server, nullptr, nullptr);
  if (connection == nullptr) return nullptr;
  // With TLS on, the client returns a wrapper, and the TLS connection is the stream beneath it.
  auto* tls = g_tcp_wrapper_connection_get_base_io_stream(G_TCP_WRAPPER_CONNECTION(connection));
  // The connection is released on return, so the caller gets a reference of its own.
  return g_object_ref(g_tls_connection_get_peer_certificate(G_TLS_CONNECTION(tls)));
}

}  // namespace

void honour_certificate_file(WebKitWebView* view, const std::string& cloud_url) {
  const auto file = platform::environment_variable("SSL_CERT_FILE");
  if (!file || !cloud_url.starts_with("https://")) return;
  auto* authorities =
      g_tls_file_database_new(take_text(g_canonicalize_filename(file->c_str(), nullptr)).c_str(), nullptr);
  // 443 applies when the address names no port.
  auto* server = g_network_address_parse_uri(cloud_url.c_str(), 443, nullptr);
  if (authorities == nullptr || server == nullptr) return;

  std::thread([view, authorities, server] {
    GTlsCertificate* certificate = nullptr;
    // Connecting blocks, hence the thread. A certificate that fails the check is retried after the
    // pause just like a server that cannot be reached.
    while (!(certificate = fetch_verified_certificate(server, authorities)))
      std::this_thread::sleep_for(kRetryPause);
    post_to_window_thread([view, server, certificate] {
      webkit_web_context_allow_tls_certificate_for_host(
          webkit_web_view_get_context(view), certificate,
          g_network_address_get_hostname(G_NETWORK_ADDRESS(server)));
    });
  }).detach();
}

}  // namespace pos::shell
