#include "base/startup_trace.h"

#include <cstdio>
#include <cstdlib>

namespace ruvo {
namespace {

const char* trace_file() {
  static const char* const path = std::getenv("RUVO_STARTUP_TRACE");
  return path && *path ? path : nullptr;
}

}  // namespace

StartupStep::StartupStep(std::string_view name) : name_(name) {
  if (!trace_file()) return;
  wall_start_ = std::chrono::system_clock::now();
  start_ = std::chrono::steady_clock::now();
}

StartupStep::~StartupStep() {
  const char* path = trace_file();
  if (!path) return;
  using Ms = std::chrono::duration<double, std::milli>;
  const double duration = Ms(std::chrono::steady_clock::now() - start_).count();
  const double started = Ms(wall_start_.time_since_epoch()).count();
  // Appended and closed at once, so a process that ends with _exit loses nothing.
  if (std::FILE* file = std::fopen(path, "a")) {
    std::fprintf(file, "%.*s %.3f %.3f\n", static_cast<int>(name_.size()), name_.data(), started,
                 duration);
    std::fclose(file);
  }
}

}  // namespace ruvo
