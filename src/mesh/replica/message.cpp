/*
 * Packs a consensus message into the JSON body of a request and unpacks it again. The protobuf
 * bytes travel whole as base64, and decoding them on arrival yields the addressing, the snapshot
 * flag and the heartbeat's commit, so the body need not repeat these.
 */
#include "mesh/replica/message.h"

#include "base/bytes.h"
#include "mesh/replica/raft_node.h"

namespace pos::mesh {

RaftMessage read_raft_message(std::string bytes) {
  const auto message = decode_message<raftpb::Message>(bytes);
  const auto heartbeat_commit = message.type() == raftpb::MsgHeartbeat ? message.commit() : 0;
  return {message.from(), message.to(), message.type() == raftpb::MsgSnap, std::move(bytes),
          heartbeat_commit};
}

Json raft_request_body(const RaftMessage& message) {
  auto body = Json::object({{"message", base64_encode(message.bytes)}});
  if (!message.seen.empty()) body.set("seen", base64_encode(message.seen));
  if (message.stock_owed_since != 0) body.set("stockOwedSince", message.stock_owed_since);
  if (!message.prior_entry.empty()) body.set("priorEntry", message.prior_entry);
  return body;
}

RaftMessage read_raft_request(const Json& body) {
  require(body["message"].is_string(), "Missing consensus message");
  auto message = read_raft_message(required(base64_decode(body["message"].text()), "Invalid base64 text"));
  // Bad base64 here leaves the field empty and the message still counts, whereas in the message
  // itself it fails the whole request.
  if (body["seen"].is_string()) message.seen = base64_decode(body["seen"].text()).value_or("");
  message.stock_owed_since = body["stockOwedSince"].as_uint().value_or(0);
  if (body["priorEntry"].is_string()) message.prior_entry = body["priorEntry"].text();
  return message;
}

}  // namespace pos::mesh
