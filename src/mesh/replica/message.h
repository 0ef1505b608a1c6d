#pragma once

#include <cstdint>
#include <string>

namespace pos::mesh {

// A consensus message in its protocol-buffer form, with what the transport must know of it.
struct RaftMessage {
  std::uint64_t from = 0;
  std::uint64_t to = 0;
  bool carries_snapshot = false;
  std::string bytes;
};

// Throws when the bytes are no such message.
RaftMessage read_raft_message(std::string bytes);

}  // namespace pos::mesh
