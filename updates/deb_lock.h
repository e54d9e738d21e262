// Waiting for another package manager: apt, unattended-upgrades and PackageKit hold dpkg's and
// apt's lock files while they work, and an update installed meanwhile would fail.
#pragma once

#include <optional>
#include <sys/types.h>

#include "base/result.h"
#include "updates/deb_install.h"

namespace ruvo::updates {

// The process that holds one of the system's package manager locks, if any.
std::optional<pid_t> package_lock_holder(const DebSystem& system);

// Returns at once when no lock is held; otherwise says on standard error that it waits, and
// waits until none is or the system's lock timeout has passed.
Result<> wait_for_package_manager(const DebSystem& system);

}  // namespace ruvo::updates
