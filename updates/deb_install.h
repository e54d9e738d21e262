// The installation of an update for a program installed from a Debian package: dpkg installs
// the new package, as root, so that the package database always describes the files on disk.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"

namespace ruvo::updates {

// `dpkg` is the package manager's command (with options, such as --root for tests); the
// package's path follows `--install`. Fails with dpkg's exit status.
Result<> install_deb(const std::vector<std::string>& dpkg, const std::filesystem::path& package);

}  // namespace ruvo::updates
