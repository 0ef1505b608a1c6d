#pragma once

#include <cstdint>
#include <string>

#include "base/json.h"

namespace pos::mesh {

// A consensus message in its protocol-buffer form, with what the transport must know of it.
struct RaftMessage {
  std::uint64_t from = 0;
  std::uint64_t to = 0;
  bool carries_snapshot = false;
  std::string bytes;
  std::uint64_t heartbeat_commit = 0;  // of a heartbeat, and 0 for any other message
  // What the sender remembers of each counter's run, its own included (see sightings.h); carried beside the
  // message, which a counter of the version before reads alone.
  std::string seen;
  // Since which index of the log the shop owes itself the cloud's stock (see stock_debt.h); 0 for none, and
  // from the version before.
  std::uint64_t stock_owed_since = 0;
  // A digest of the sender's entry that an append follows, or at a snapshot's index (see
  // replica_histories.cpp); empty where it cannot tell, and from the version before.
  std::string prior_entry;
};

// Throws when the bytes are no such message.
RaftMessage read_raft_message(std::string bytes);

// The body of a "/raft" request, and the message it carries; what the version before leaves out reads as
// none.
Json raft_request_body(const RaftMessage& message);
RaftMessage read_raft_request(const Json& body);

// A heartbeat whose commit lies beyond the receiver's log: its leader counts entries that the log no longer
// holds. Told that the message did not arrive, the leader looks again for where the two logs agree.
inline bool must_refuse_delivery(const RaftMessage& message, std::uint64_t last_index) {
  return message.heartbeat_commit > last_index;
}

}  // namespace pos::mesh
