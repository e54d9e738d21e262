#include "base/startup_trace.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace ruvo {
namespace {

const char* trace_file() {
  static const char* const path = std::getenv("RUVO_STARTUP_TRACE");
  return path && *path ? path : nullptr;
}

// Milliseconds with a point, whatever the locale's decimal sign: once GTK has taken a Spanish
// locale, printf would write a comma, which the benchmark cannot read.
std::string_view milliseconds(double value, char (&buffer)[32]) {
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value,
                                     std::chars_format::fixed, 3);
  return {buffer, written.ptr};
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
  char started_text[32];
  char duration_text[32];
  const std::string line = std::string(name_) + " " +
                           std::string(milliseconds(started, started_text)) + " " +
                           std::string(milliseconds(duration, duration_text)) + "\n";
  if (std::FILE* file = std::fopen(path, "a")) {
    std::fputs(line.c_str(), file);
    std::fclose(file);
  }
}

}  // namespace ruvo
