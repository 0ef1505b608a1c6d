/*
 * Joins the page's commands to one updater, which is built at the first command from the build's
 * settings, an HTTP fetch and a worker's wait.
 */
#include "updates/commands.h"

#include "base/settings.h"
#include "base/time.h"
#include "updates/check.h"
#include "updates/install.h"

namespace pos::updates {
namespace {

// Redirects are not followed, so the address that was asked for is the one that answers, and a 3xx
// status reaches the sink's head check.
void fetch(const net::HttpRequest& request, const net::ResponseSink& sink) {
  net::HttpClient({.connect_timeout = std::chrono::seconds(15), .follow_redirects = false})
      .stream(request, sink);
}

Updater& the_updater(const AppState& state) {
  // Only the first call's state is used here; later calls get the updater that exists.
  static Updater updater{.state = state,
                         .channel = {.host = std::string(settings::kUpdateHost),
                                     .public_key = std::string(settings::kUpdatePublicKey),
                                     .running_version = std::string(settings::kVersion)},
                         .fetch = fetch,
                         .wait = [](std::chrono::milliseconds period) { worker_wait(period); }};
  return updater;
}

}  // namespace

UpdateStatus update_status_command(const AppState& state) {
  return update_status(the_updater(state));
}

UpdateStatus check_update_command(const AppState& state) {
  return check_update(the_updater(state));
}

void install_update_command(const AppState& state, bool approved) {
  install_update(the_updater(state), approved);
}

}  // namespace pos::updates
