#pragma once

#include <binding.h>
#include <binding.pb.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace pos::mesh {

// The engine ticks the node this often: the library's election time-out of 15 ticks is 1.5 s, and its
// heartbeat of 3 ticks 300 ms.
inline constexpr std::chrono::milliseconds kConsensusTick{100};

// The library met something impossible. The node that threw this must be thrown away.
class RaftPanic : public Error {
 public:
  using Error::Error;
};

// Reads protocol-buffer bytes, or throws.
template <class Message>
Message decode_message(std::string_view bytes) {
  Message message;
  if (!message.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) {
    throw Error("failed to decode Protobuf message: " + message.GetTypeName());
  }
  return message;
}

// A node of etcd's Raft library over its in-memory log store. A refusal is thrown with the library's text.
class RaftNode {
 public:
  RaftNode();
  ~RaftNode();
  RaftNode(const RaftNode&) = delete;
  RaftNode& operator=(const RaftNode&) = delete;

  // The log store, which is filled before `start` and kept up with every output batch.
  void apply_snapshot(const raftpb::Snapshot& snapshot) { call(RAFT_APPLY_SNAPSHOT, snapshot); }
  void set_hard_state(const raftpb::HardState& state) { call(RAFT_SET_HARD_STATE, state); }
  void append(const raftpb::Entry& entry) { call(RAFT_APPEND, entry); }
  void compact(const raftpb::Snapshot& snapshot) { call(RAFT_COMPACT, snapshot); }

  void start(std::uint64_t node_id) { call(RAFT_START, node_id); }
  void tick() { call(RAFT_TICK, 0); }
  void campaign() { call(RAFT_CAMPAIGN, 0); }
  void propose(std::string_view data) { call(RAFT_PROPOSE, 0, data); }
  void propose(const raftpb::ConfChange& change) { call(RAFT_PROPOSE_CONF_CHANGE, change); }
  void step(std::string_view message) { call(RAFT_STEP, 0, message); }
  void read_index(std::string_view read_id) { call(RAFT_READ_INDEX, 0, read_id); }
  void report_unreachable(std::uint64_t peer) { call(RAFT_UNREACHABLE, peer); }
  void report_snapshot(std::uint64_t peer, bool delivered);
  raftpb::ConfState apply(const raftpb::ConfChange& change);

  binding::Status status() const;

  // The highest index known to be stored on a peer; 0 unless this node leads.
  std::uint64_t matched_index(std::uint64_t peer) const;

  // The next output batch, if any. `advance` must follow once it has been handled.
  std::optional<binding::Ready> ready();
  void advance() { call(RAFT_ADVANCE, 0); }

 private:
  std::string call(RaftCall call, std::uint64_t number, std::string_view bytes = "") const;
  std::string call(RaftCall call, const google::protobuf::MessageLite& message) const;

  std::uintptr_t handle_;
};

}  // namespace pos::mesh
