/*
 * Keeps a sliding window of recent ends and picks the page to reload, both judged by the times the
 * caller passes in.
 */
#include "web_features/crash_loop.h"

#include "base/origin.h"

namespace ruvo {

CrashLoopCounter::Action CrashLoopCounter::record(time_point at) {
  while (!ends_.empty() && at - ends_.front() >= span) ends_.pop_front();
  ends_.push_back(at);
  return static_cast<int>(ends_.size()) >= limit ? Action::ask : Action::reload;
}

const std::string& CrashReloadTarget::choose(time_point at, std::string_view shown) {
  const bool ended_again = chosen_at_ && at - *chosen_at_ < CrashLoopCounter::span &&
                           shown == chosen_;
  const bool keep = !ended_again && same_origin(shown, start_url_);
  // The start page is itself remembered as chosen.
  chosen_ = keep ? std::string(shown) : start_url_;
  chosen_at_ = at;
  return chosen_;
}

}  // namespace ruvo
