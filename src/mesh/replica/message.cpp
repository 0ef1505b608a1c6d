#include "mesh/replica/message.h"

#include "mesh/replica/raft_node.h"

namespace pos::mesh {

RaftMessage read_raft_message(std::string bytes) {
  const auto message = decode_message<raftpb::Message>(bytes);
  return {message.from(), message.to(), message.type() == raftpb::MsgSnap, std::move(bytes)};
}

}  // namespace pos::mesh
