// Waiting for another package manager: apt, unattended-upgrades and PackageKit hold dpkg's and
// apt's lock files while they work, and an update installed meanwhile would fail.
#pragma once

#include "base/result.h"
#include "updates/deb_install.h"

namespace ruvo::updates {

// Returns at once when no lock is held; otherwise says on standard error that it waits, and
// waits until none is or the system's lock timeout has passed.
Result<> wait_for_package_manager(const DebSystem& system);

}  // namespace ruvo::updates
