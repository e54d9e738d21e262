// The background update task: a check 30 seconds after start-up, then one at once and one
// every 4 hours on the runtime's monotonic clock.
#pragma once

#include <chrono>
#include <functional>

#include "base/runtime.h"
#include "platform/app.h"

namespace ruvo::updates {

inline constexpr std::chrono::seconds first_check_delay{30};
inline constexpr std::chrono::seconds check_period{14'400};

// Started once as a detached task. Reads the administrator's policy, which may leave the
// schedule out. Otherwise never ends on its own; returns when the runtime's clock stops (the
// process is ending).
void setup_updater(AppHandle handle);

// The schedule itself: each check is awaited before the next tick is awaited.
void run_update_schedule(Clock& clock, const std::function<void()>& check);

}  // namespace ruvo::updates
