// The asynchronous task runtime: worker threads for detached tasks, and a monotonic clock
// with sleep and a periodic timer. Tasks may block their worker for a while (network, crypto,
// archives); what may wait without bound gets a thread of its own.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

namespace asio {
class thread_pool;
}

namespace ruvo {

class Clock {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  using duration = std::chrono::steady_clock::duration;

  virtual ~Clock() = default;
  virtual time_point now() const = 0;
  // Blocks the calling thread until `deadline`; false when the clock was stopped instead.
  [[nodiscard]] virtual bool sleep_until(time_point deadline) = 0;
  // Wakes every sleeper; later sleeps return false at once.
  virtual void stop() = 0;

  [[nodiscard]] bool sleep_for(duration length) { return sleep_until(now() + length); }
};

// The process's monotonic clock.
class SteadyClock final : public Clock {
 public:
  time_point now() const override { return std::chrono::steady_clock::now(); }
  bool sleep_until(time_point deadline) override;
  void stop() override;

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopped_ = false;
};

// Ticks every `period` counted from its creation; the first tick is due at once. Ticks missed
// because the caller was busy are delivered at once, one per call, until the timer catches up.
class PeriodicTimer {
 public:
  PeriodicTimer(Clock& clock, Clock::duration period)
      : clock_(clock), period_(period), next_(clock.now()) {}

  // False when the clock was stopped.
  [[nodiscard]] bool tick() {
    if (!clock_.sleep_until(next_)) return false;
    next_ += period_;
    return true;
  }

 private:
  Clock& clock_;
  Clock::duration period_;
  Clock::time_point next_;
};

class Runtime {
 public:
  static constexpr std::size_t default_worker_count = 6;

  explicit Runtime(std::size_t worker_count = default_worker_count,
                   std::shared_ptr<Clock> clock = std::make_shared<SteadyClock>());
  // Stops the clock, so sleeping tasks end, and waits for the workers.
  virtual ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Starts `task` on a worker thread; nothing waits for it and nothing learns of its end.
  // Virtual so that a test's runtime can note which tasks the code under test starts.
  virtual void spawn(std::function<void()> task);
  // Starts `task` on a thread of its own, for work that may wait without bound (a stalled
  // download, a password dialog left open), so that it never holds one of the few workers that
  // everything else shares. Neither waited for nor stopped by the runtime: the task holds what
  // it uses.
  virtual void spawn_blocking(std::function<void()> task);
  Clock& clock() { return *clock_; }

 private:
  std::shared_ptr<Clock> clock_;
  std::unique_ptr<asio::thread_pool> pool_;
};

}  // namespace ruvo
