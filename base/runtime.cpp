/*
 * Runs detached tasks on a shared asio pool or on threads of their own, beside a clock whose
 * sleepers wait on a condition variable.
 */
#include "base/runtime.h"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include <thread>

namespace ruvo {

bool SteadyClock::sleep_until(time_point deadline) {
  std::unique_lock lock(mutex_);
  wake_.wait_until(lock, deadline, [this] { return stopped_; });
  return !stopped_;
}

void SteadyClock::stop() {
  {
    // Under the mutex, so that a sleeper between testing the flag and waiting cannot miss the
    // wake-up.
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  wake_.notify_all();
}

Runtime::Runtime(std::size_t worker_count, std::shared_ptr<Clock> clock)
    : clock_(std::move(clock)), pool_(std::make_unique<asio::thread_pool>(worker_count)) {}

Runtime::~Runtime() {
  clock_->stop();
  pool_->join();
}

void Runtime::spawn(std::function<void()> task) { asio::post(*pool_, std::move(task)); }

void Runtime::spawn_blocking(std::function<void()> task) { std::thread(std::move(task)).detach(); }

}  // namespace ruvo
