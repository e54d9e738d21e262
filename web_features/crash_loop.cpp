#include "web_features/crash_loop.h"

namespace ruvo {

CrashLoopCounter::Action CrashLoopCounter::record(time_point at) {
  while (!ends_.empty() && at - ends_.front() >= span) ends_.pop_front();
  ends_.push_back(at);
  return static_cast<int>(ends_.size()) >= limit ? Action::ask : Action::reload;
}

}  // namespace ruvo
