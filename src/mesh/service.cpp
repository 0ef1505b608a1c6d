#include "mesh/service.h"

#include <algorithm>

#include "base/bytes.h"
#include "coordinator/wire.h"
#include "mesh/announcement.h"
#include "mesh/contact_watch.h"
#include "mesh/shop_database.h"
#include "mesh/standings.h"

namespace pos::mesh {
namespace {

void admit(const MeshHandle& handle, ShopDatabase& database, const net::RequestHead& head) {
  const std::string expected = sha256_hex("Bearer " + handle.config.credential);
  const auto matches = [&](const std::string& given) { return secrets_equal(sha256_hex(given), expected); };
  require(std::ranges::any_of(head.authorizations, matches), "Untrusted counter");
  database.check_scope();
}

void take_consensus_message(MeshHandle& handle, const net::RequestHead& head, const Json& body) {
  auto message = read_raft_request(body);
  require(message.to == handle.node_id, "Wrong counter destination");
  require(handle.peers.may_have_sent(message.from, head.remote_address), "Wrong counter sender");
  // The engine still learns from it which counter leads.
  const bool is_beyond_log = must_refuse_delivery(message, handle.last_log_index);
  const auto outcome = handle.requests.send(std::move(message));
  require(outcome != EngineChannel::Outcome::kTooManyBytes, "Counter replication is busy");
  require(outcome != EngineChannel::Outcome::kFull, "sending on a full channel");
  require(outcome != EngineChannel::Outcome::kClosed, "sending on a closed channel");
  require(!is_beyond_log, "This counter's copy of the shop's log is shorter than the leader counts");
}

// A waiting counter loses its vote, so only that counter may say that it waits.
void check_waiting_counter(MeshHandle& handle, const net::RequestHead& head, const Json& body) {
  require(body["nodeId"].is_string(), "Missing counter identity");
  require(handle.peers.may_have_sent(parse_node_id(body["nodeId"].text()), head.remote_address),
          "Wrong counter sender");
}

Json handle_mesh_request(MeshHandle& handle, const net::RequestHead& head, const Json& body) {
  if (head.path == "/submit") {
    require(handle.leads(), "This counter is not the active connection");
    if (body["kind"] == kWaitsForSnapshot) check_waiting_counter(handle, head, body);
    return handle.submit_to_local_engine(body);
  }
  if (head.path == "/contact") return tell_standing(handle);
  if (head.path == "/heard") return answer_heard_question(handle, body);
  require(head.path == "/raft", "Unknown counter operation");
  take_consensus_message(handle, head, body);
  return {};
}

}  // namespace

net::JsonService mesh_service(MeshHandle& handle) {
  const auto database = std::make_shared<ShopDatabase>(handle.app, handle.config);
  return {.invalid_request_text = "Invalid counter request",
          .too_large_text = "Counter request too large",
          .max_body_bytes = 32 << 20,
          // A command as large as the log takes, written as counters write it, holds about 1.2 million
          // values; a body of tiny ones must not make the parser hold twenty times its size.
          .max_json_values = 2'000'000,
          // Submissions wait for consensus messages, so they must never be able to take every thread.
          .handler_threads = 16,
          .admit = [&handle, database](const auto& head) { admit(handle, *database, head); },
          .handle = [&handle](const auto& head,
                              const Json& body) { return handle_mesh_request(handle, head, body); },
          .annotate = coordinator::mark_final_refusal};
}

}  // namespace pos::mesh
