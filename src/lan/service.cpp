/*
 * Runs the coordinator's background work: an HTTPS server that hands requests to the router, an
 * announcement of its port, and a thread that sends the outbox. start_lan_host builds all three
 * from the stored binding and stop_lan_service takes them down. One process-wide slot holds the
 * service, and its mutex keeps starts and stops from overlapping.
 */
#include "lan/service.h"

#include <thread>

#include "coordinator/wire.h"
#include "lan/binding.h"
#include "lan/discovery.h"
#include "lan/outbox.h"
#include "lan/pairing_guard.h"
#include "lan/router.h"
#include "net/json_server.h"

namespace pos::lan {
namespace {

// Gives an empty token instead of failing, because a pairing request rightly has none; the router
// refuses it elsewhere.
std::string bearer_token(const net::RequestHead& head) {
  constexpr std::string_view kScheme = "Bearer ";
  if (head.authorizations.empty() || !head.authorizations.front().starts_with(kScheme)) return "";
  return head.authorizations.front().substr(kScheme.size());
}

// The binding is copied into both handlers, as the caller's copy is a local that ends with
// start_lan_host. `app` is held by reference and must outlive the service.
net::JsonService coordinator_service(const AppState& app, const LanConfig& served) {
  return {.invalid_request_text = "Invalid coordinator request",
          .too_large_text = "Request too large",
          .max_body_bytes = 262'144,
          .admit =
              [&app, served](const net::RequestHead& head) {
                admit_coordinator_request(app, served, head.path, bearer_token(head), head.remote_address);
              },
          .handle =
              [&app, served](const net::RequestHead& head, const Json& body) {
                return route_coordinator_request(app, served, head.path, bearer_token(head), body);
              },
          .annotate = coordinator::mark_final_refusal};
}

// The order of the members matters. The server comes first because the announcement needs its
// port. Destruction runs backwards: the sender is told to stop and joined, then the announcement
// goes, then the server.
class Service {
 public:
  Service(const AppState& app, const LanConfig& config)
      : server_({config.certificate, required(config.private_key, "Missing coordinator private key")},
                coordinator_service(app, config)),
        announcement_(announce_coordinator(config.scope, server_.port())),
        outbox_sender_([&app](const std::stop_token& stop) { coordinator_outbox_loop(app, stop); }) {}

 private:
  net::JsonServer server_;
  std::unique_ptr<net::Mdns> announcement_;
  std::jthread outbox_sender_;
};

struct ServiceSlot {
  std::mutex mutex;
  std::optional<Service> service;
};

// Never destroyed: a running service ends with the process.
ServiceSlot& slot() {
  static auto* const slot = new ServiceSlot;
  return *slot;
}

}  // namespace

void start_lan_host(const AppState& app) {
  auto db = db::open_db(app.db_path);
  const auto config = read_lan_config(db);
  if (!config || !config->is_host()) return;
  check_lan_access(db, *config);
  for (const auto& open :
       db.query("SELECT code_hash,expires_at FROM lan_invitations WHERE used=0 AND expires_at>unixepoch()")) {
    // The guard forgets its invitations with the process. Without this, a code issued before a
    // restart would be refused though the database still holds it open.
    note_open_invitation(open.text(0), open.get<std::int64_t>(1));
  }
  const std::lock_guard lock(slot().mutex);
  // Repeated calls keep the running service and the binding it started with.
  if (!slot().service) slot().service.emplace(app, *config);
}

void stop_lan_service() {
  const std::lock_guard lock(slot().mutex);
  // The lock is held while the threads end, so a start at the same moment waits and then builds a
  // new service.
  slot().service.reset();
}

}  // namespace pos::lan
