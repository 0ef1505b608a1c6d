/*
 * Passes outgoing messages through a bounded queue for each destination and tells the engine how
 * they fared. send creates a destination's sender on first use and enqueues; the sender's thread
 * takes the oldest message, posts it without holding the lock, and reports back through the
 * handle's request channel.
 */
#include "mesh/senders.h"

#include <thread>

namespace pos::mesh {
namespace {

constexpr std::size_t kMaxPeers = 64;
constexpr std::size_t kMaxQueuedMessages = 512;
constexpr std::size_t kMaxQueuedBytes = 32 << 20;

// A snapshot is reported either way, an ordinary message only when it failed.
void report(MeshHandle& handle, const RaftMessage& message, bool delivered) {
  if (message.carries_snapshot || !delivered) {
    handle.requests.send(Delivery{message.to, message.carries_snapshot, delivered});
  }
}

}  // namespace

class MessageSenders::PeerSender {
 public:
  explicit PeerSender(MeshHandle& handle)
      : handle_(handle), thread_([this](const std::stop_token& stop) { send_raft_messages(stop); }) {}

  void enqueue(RaftMessage message) {
    const std::lock_guard lock(mutex_);
    // With 20 MiB waiting, a message of 13 MiB is refused at once, as 33 exceeds 32.
    if (queue_.size() >= kMaxQueuedMessages || bytes_ + message.bytes.size() > kMaxQueuedBytes) {
      return report(handle_, message, false);
    }
    bytes_ += message.bytes.size();
    queue_.push_back(std::move(message));
    arrived_.notify_one();
  }

 private:
  void send_raft_messages(const std::stop_token& stop) {
    while (const auto message = take(stop)) {
      const bool delivered = post(*message);
      if (!delivered) drop_backlog();
      report(handle_, *message, delivered);
    }
  }

  std::optional<RaftMessage> take(const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    // A stop wins over waiting messages: what is still queued then is not sent.
    if (!arrived_.wait(lock, stop, [&] { return !queue_.empty(); }) || stop.stop_requested())
      return std::nullopt;
    RaftMessage message = std::move(queue_.front());
    queue_.pop_front();
    bytes_ -= message.bytes.size();
    return message;
  }

  bool post(const RaftMessage& message) {
    try {
      handle_.peers.post(message.to, "/raft", raft_request_body(message));
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }

  // What piled up behind a failed post is stale, and each would cost another time-out.
  void drop_backlog() {
    const std::lock_guard lock(mutex_);
    for (const auto& message : queue_) {
      // Ordinary messages vanish unreported here; the post that failed is reported by
      // send_raft_messages.
      if (message.carries_snapshot) report(handle_, message, false);
    }
    queue_.clear();
    bytes_ = 0;
  }

  MeshHandle& handle_;
  std::mutex mutex_;
  std::condition_variable_any arrived_;
  std::deque<RaftMessage> queue_;
  std::size_t bytes_ = 0;
  // Declared last, so the thread starts once the queue and mutex exist, and is stopped and joined
  // before they are destroyed.
  std::jthread thread_;
};

MessageSenders::MessageSenders(MeshHandle& handle) : handle_(handle) {}

// Defined here because unique_ptr needs the complete PeerSender to delete it.
MessageSenders::~MessageSenders() = default;

void MessageSenders::send(RaftMessage message) {
  if (!senders_.contains(message.to)) {
    // Senders are kept once made, so the limit counts distinct destinations so far: a 65th is
    // refused.
    if (senders_.size() >= kMaxPeers) return report(handle_, message, false);
    senders_[message.to] = std::make_unique<PeerSender>(handle_);
  }
  PeerSender& sender = *senders_.at(message.to);
  sender.enqueue(std::move(message));
}

}  // namespace pos::mesh
