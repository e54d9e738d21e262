// Decides what follows an end of the web process: load the page again, or, when the ends come
// so fast that reloading would only loop, ask the person first.
#pragma once

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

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

// Which page an end of the web process loads again: the page the person was on, unless it is
// not the service's or it is the very page whose reload ended the process within `span`; then
// the start page, which is also the answer when the person was on no page yet.
class CrashReloadTarget {
 public:
  using time_point = CrashLoopCounter::time_point;

  explicit CrashReloadTarget(std::string start_url) : start_url_(std::move(start_url)) {}

  // `shown`: the last page the view committed, empty when none.
  const std::string& choose(time_point at, std::string_view shown);

 private:
  std::string start_url_;
  std::string chosen_;
  std::optional<time_point> chosen_at_;
};

}  // namespace ruvo
