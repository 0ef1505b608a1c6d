#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace pos::app {

// Starts jobs in arrival order on threads that are made as needed and end when long idle. With one thread,
// jobs also finish in that order.
class ThreadPool {
 public:
  explicit ThreadPool(std::size_t max_threads) : max_threads_(max_threads) {}
  // Waits for every job that was posted.
  ~ThreadPool();

  // The job must not throw.
  void post(std::function<void()> job);

 private:
  void serve();

  const std::size_t max_threads_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> jobs_;
  std::size_t threads_ = 0;
  std::size_t idle_threads_ = 0;
  bool closing_ = false;
};

}  // namespace pos::app
