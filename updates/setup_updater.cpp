#include "updates/setup_updater.h"

#include "base/current_executable.h"
#include "updates/bundle_install.h"
#include "updates/bundle_path.h"
#include "updates/check_for_update.h"
#include "updates/update_policy.h"

namespace ruvo::updates {

void run_update_schedule(Clock& clock, const std::function<void()>& check) {
  if (!clock.sleep_for(first_check_delay)) return;
  check();
  // The timer's first tick is due at once, so start-up checks twice in a row.
  PeriodicTimer timer(clock, check_period);
  while (timer.tick()) check();
}

void setup_updater(AppHandle handle) {
  // What an installation killed last time left beside the bundle goes before anything else.
  if (auto executable = current_executable()) {
    if (auto bundle = installed_bundle_path(executable.value())) {
      clean_after_killed_installations(bundle.value());
    }
  }
  // Where the firm decides, checks are left to people, or made by no one.
  if (installation_update_policy().mode != UpdateMode::automatic) return;
  run_update_schedule(handle->runtime().clock(), [&handle] { check_for_update(handle); });
}

}  // namespace ruvo::updates
