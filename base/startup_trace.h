// Where the main thread's time goes while the program starts, for the start-up benchmark.
// With RUVO_STARTUP_TRACE naming a file, each step appends one line to it:
//   <step> <wall-clock start, ms since the epoch> <duration, ms>
// Without it a step costs one cached check.
#pragma once

#include <chrono>
#include <string_view>

namespace ruvo {

class StartupStep {
 public:
  explicit StartupStep(std::string_view name);
  ~StartupStep();
  StartupStep(const StartupStep&) = delete;
  StartupStep& operator=(const StartupStep&) = delete;

 private:
  std::string_view name_;
  std::chrono::system_clock::time_point wall_start_;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace ruvo
