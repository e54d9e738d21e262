// Decides what follows an end of the web process: load the page again, or, when the ends come
// so fast that reloading would only loop, ask the person first.
#pragma once

#include <chrono>
#include <deque>

namespace ruvo {

class CrashLoopCounter {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  static constexpr int limit = 3;
  static constexpr std::chrono::seconds span{60};

  enum class Action { reload, ask };

  // Records an end at `at`; the `limit`-th end within `span` (and any after it) asks.
  Action record(time_point at);

 private:
  std::deque<time_point> ends_;
};

}  // namespace ruvo
