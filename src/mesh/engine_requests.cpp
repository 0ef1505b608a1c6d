/*
 * Queues requests for the engine thread under one mutex, bounded by count and by the bytes of
 * consensus messages. A sender gets its refusal at once, while the receiver sleeps until a
 * request, its deadline or a stop.
 */
#include "mesh/engine_requests.h"

namespace pos::mesh {
namespace {

constexpr std::size_t kMaxRequests = 2048;
constexpr std::size_t kMaxRaftBytes = 32 << 20;

std::size_t raft_bytes_of(const EngineRequest& request) {
  const auto* message = std::get_if<RaftMessage>(&request);
  return message != nullptr ? message->bytes.size() : 0;
}

// The node waits for this report for ever, and there is at most one for each peer.
bool must_arrive(const EngineRequest& request) {
  const auto* delivery = std::get_if<Delivery>(&request);
  return delivery != nullptr && delivery->carried_snapshot;
}

}  // namespace

EngineChannel::Outcome EngineChannel::send(EngineRequest request) {
  const std::lock_guard lock(mutex_);
  // With 20 MiB queued, a 12 MiB message just fits and one byte more is refused.
  if (raft_bytes_ + raft_bytes_of(request) > kMaxRaftBytes) return Outcome::kTooManyBytes;
  if (closed_) return Outcome::kClosed;
  if (queue_.size() >= kMaxRequests && !must_arrive(request)) return Outcome::kFull;
  // Counted before the move below, which may leave the message without its bytes.
  raft_bytes_ += raft_bytes_of(request);
  queue_.push_back(std::move(request));
  arrived_.notify_one();
  return Outcome::kSent;
}

std::optional<EngineRequest> EngineChannel::receive(std::chrono::steady_clock::time_point deadline,
                                                    const std::stop_token& stop) {
  std::unique_lock lock(mutex_);
  // The wait ends with the predicate's answer, so a request already queued is handed out even
  // after a stop.
  if (!arrived_.wait_until(lock, stop, deadline, [&] { return !queue_.empty(); })) return std::nullopt;
  std::optional request(std::move(queue_.front()));
  queue_.pop_front();
  raft_bytes_ -= raft_bytes_of(*request);
  return request;
}

void EngineChannel::close() {
  const std::lock_guard lock(mutex_);
  closed_ = true;
  // Destroying an unanswered promise breaks it, and its waiter gets a future_error instead of
  // waiting out its time.
  queue_.clear();
  raft_bytes_ = 0;
}

}  // namespace pos::mesh
