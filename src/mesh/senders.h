#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "mesh/handle.h"

namespace pos::mesh {

// Carries consensus messages to the other counters. Each peer has a queue and a thread of its own, with one
// post in flight, so a peer that hangs holds up no other. What is dropped, the protocol repeats.
class MessageSenders {
 public:
  explicit MessageSenders(MeshHandle& handle);
  ~MessageSenders();

  // Never waits. Called by the engine thread alone.
  void send(RaftMessage message);

 private:
  class PeerSender;

  MeshHandle& handle_;
  std::map<std::uint64_t, std::unique_ptr<PeerSender>> senders_;
};

}  // namespace pos::mesh
