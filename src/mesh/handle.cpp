/*
 * Carries requests from other threads to the engine, or to the leading counter, and waits for the
 * replies. Each local request gives up its future before it is moved into the channel, and a
 * refusal or a lost reply becomes an error for the cashier. One lock guards the failure text, the
 * notice and the given-up sales.
 */
#include "mesh/handle.h"

#include "base/debug_log.h"

namespace pos::mesh {
namespace {

constexpr std::string_view kInterrupted =
    "Counter connection interrupted. Retry this same sale; do not create another receipt.";

}  // namespace

Json MeshHandle::submit_to_leader(Json body) {
  // Read once, so that the check and the choice below see the same leader even if the engine
  // thread changes it meanwhile.
  const std::uint64_t leader = solo ? node_id : leader_id.load();
  require(leader != 0, "Shop counters are reconnecting. Retry the same sale shortly.");
  return leader == node_id ? submit_to_local_engine(std::move(body)) : peers.post(leader, "/submit", body);
}

Json MeshHandle::submit_to_local_engine(Json body) {
  Submit request{std::move(body), {}};
  auto reply = request.reply.get_future();
  send_engine_request(std::move(request), "Counters are busy; retry the same sale");
  return await(reply, kInterrupted);
}

std::optional<std::string> MeshHandle::go_on_without_what_was_lost() {
  GoOn request;
  auto done = request.done.get_future();
  send_engine_request(std::move(request), "Counter is busy");
  return await(done, "This counter did not answer; try again");
}

void MeshHandle::set_failure(std::string_view text) {
  const std::lock_guard lock(failure_lock_);
  failure_ = text;
}

void MeshHandle::set_notice(std::string text) {
  const std::lock_guard lock(failure_lock_);
  notice_ = std::move(text);
}

std::string MeshHandle::notice() const {
  const std::lock_guard lock(failure_lock_);
  return notice_;
}

void MeshHandle::keep_given_up_sales(const std::vector<std::string>& ids) {
  const std::lock_guard lock(failure_lock_);
  given_up_sales_.insert(given_up_sales_.end(), ids.begin(), ids.end());
}

std::vector<std::string> MeshHandle::given_up_sales() const {
  const std::lock_guard lock(failure_lock_);
  return given_up_sales_;
}

void MeshHandle::forget_given_up_sales(const std::vector<std::string>& ids) {
  const std::lock_guard lock(failure_lock_);
  // Removes only the ids named, every copy of them, so sales added since the caller read the list
  // stay.
  std::erase_if(given_up_sales_, [&](const std::string& id) { return std::ranges::count(ids, id) != 0; });
}

Error MeshHandle::unanswered(std::string_view text) const {
  const std::lock_guard lock(failure_lock_);
  // A failure "disk full" gives the text followed by " (disk full)".
  return Error(failure_.empty() ? std::string(text) : std::string(text) + " (" + failure_ + ")");
}

void MeshHandle::send_engine_request(EngineRequest request, std::string_view busy_text) {
  const auto outcome = requests.send(std::move(request));
  if (outcome == EngineChannel::Outcome::kClosed) {
    // A handle that is asked to stop no longer counts as running, so the next call that ensures
    // the engine starts a new one.
    stop.request_stop();
    write_debug_entry("mesh.engine.disconnected", Json::object({{"retryRestoresReplica", true}}));
    throw unanswered(kInterrupted);
  }
  // A full queue or too many bytes ends here; the request was not queued, so unlike one that timed
  // out it will not be carried out later.
  require(outcome == EngineChannel::Outcome::kSent, busy_text);
}

}  // namespace pos::mesh
