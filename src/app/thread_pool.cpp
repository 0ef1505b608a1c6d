/*
 * Keeps the job queue, thread counts and closing flag under one mutex, with one condition variable
 * for both arriving jobs and the end of the last thread.
 */
#include "app/thread_pool.h"

#include <thread>
#include <utility>

namespace pos::app {
namespace {

constexpr std::chrono::seconds kIdleLimit(30);

}  // namespace

ThreadPool::~ThreadPool() {
  std::unique_lock lock(mutex_);
  closing_ = true;
  changed_.notify_all();
  changed_.wait(lock, [&] { return threads_ == 0; });
}

void ThreadPool::post(std::function<void()> job) {
  const std::lock_guard lock(mutex_);
  // Jobs already queued may claim the idle threads: with one idle and one queued, another thread
  // is started.
  if (jobs_.size() >= idle_threads_ && threads_ < max_threads_) {
    std::thread(&ThreadPool::serve, this).detach();
    ++threads_;
  }
  jobs_.push_back(std::move(job));
  changed_.notify_one();
}

void ThreadPool::serve() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_threads_;
    changed_.wait_for(lock, kIdleLimit, [&] { return closing_ || !jobs_.empty(); });
    --idle_threads_;
    // Closing ends a thread only once the queue is empty, so posted jobs still run.
    if (jobs_.empty()) break;
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    // The job and its captures are destroyed before the mutex is taken again.
    std::exchange(job, nullptr)();
    lock.lock();
  }
  --threads_;
  if (closing_) changed_.notify_all();
}

}  // namespace pos::app
