// Virtual time for tests: a sleep until a future deadline moves the clock there and returns at
// once; a sleep until a past deadline returns at once. Every wake-up is recorded.
#pragma once

#include <chrono>
#include <vector>

#include "base/runtime.h"

namespace ruvo::testing {

class FakeClock final : public Clock {
 public:
  time_point now() const override { return now_; }
  bool sleep_until(time_point deadline) override {
    if (stopped_) return false;
    if (deadline > now_) now_ = deadline;
    wakes_.push_back(now_ - start_);
    return true;
  }
  void stop() override { stopped_ = true; }

  void advance(duration by) { now_ += by; }
  // Time since the clock was made.
  duration elapsed() const { return now_ - start_; }
  const std::vector<duration>& wakes() const { return wakes_; }

 private:
  const time_point start_ = time_point{} + std::chrono::hours(1000);
  time_point now_ = start_;
  bool stopped_ = false;
  std::vector<duration> wakes_;
};

}  // namespace ruvo::testing
