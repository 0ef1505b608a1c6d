#include "mesh/replica/message.h"

#include "mesh/replica/raft_node.h"

namespace pos::mesh {

RaftMessage read_raft_message(std::string bytes) {
  const auto message = decode_message<raftpb::Message>(bytes);
  const auto heartbeat_commit = message.type() == raftpb::MsgHeartbeat ? message.commit() : 0;
  return {message.from(), message.to(), message.type() == raftpb::MsgSnap, std::move(bytes),
          heartbeat_commit};
}

}  // namespace pos::mesh
