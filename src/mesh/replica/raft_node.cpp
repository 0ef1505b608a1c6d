/*
 * Carries each operation on the node through one C entry point of the Go library. Arguments cross
 * as a number or bytes, results return as bytes to decode, and failures return as an outcome that
 * becomes an exception here.
 */
#include "mesh/replica/raft_node.h"

#include <libraft_go.h>

#include <cstdlib>
#include <memory>

namespace pos::mesh {

RaftNode::RaftNode() : handle_(pos_raft_new()) {}

RaftNode::~RaftNode() {
  pos_raft_free(handle_);
}

void RaftNode::report_snapshot(std::uint64_t peer, bool delivered) {
  call(delivered ? RAFT_SNAPSHOT_DELIVERED : RAFT_SNAPSHOT_LOST, peer);
}

raftpb::ConfState RaftNode::apply(const raftpb::ConfChange& change) {
  return decode_message<raftpb::ConfState>(call(RAFT_APPLY_CONF_CHANGE, change));
}

binding::Status RaftNode::status() const {
  return decode_message<binding::Status>(call(RAFT_STATUS, 0));
}

std::uint64_t RaftNode::matched_index(std::uint64_t peer) const {
  return decode_message<binding::Number>(call(RAFT_MATCHED, peer)).value();
}

std::optional<binding::Ready> RaftNode::ready() {
  const std::string bytes = call(RAFT_READY, 0);
  // Must come before decoding, since empty bytes would parse as a batch with nothing set.
  if (bytes.empty()) return std::nullopt;
  return decode_message<binding::Ready>(bytes);
}

std::string RaftNode::call(RaftCall call, std::uint64_t number, std::string_view bytes) const {
  const RaftResult result =
      pos_raft_call(handle_, call, number, const_cast<char*>(bytes.data()), bytes.size());
  // Owns the library's buffer before the copy is made, so that it is freed even if the copy or a
  // throw below leaves early.
  const std::unique_ptr<char, decltype(&std::free)> owner(result.bytes, std::free);
  std::string output(result.bytes, result.size);
  if (result.outcome == RAFT_PANICKED) throw RaftPanic(output);
  if (result.outcome == RAFT_REFUSED) throw Error(output);
  return output;
}

std::string RaftNode::call(RaftCall call, const google::protobuf::MessageLite& message) const {
  // The parameter hides the method's name, hence the explicit this.
  return this->call(call, 0, message.SerializeAsString());
}

}  // namespace pos::mesh
