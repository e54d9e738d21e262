// The installation of an update for a program installed from a Debian package, as root: apt
// installs the new package with the dependencies it adds from the configured repositories, so
// that the package database always describes the files on disk and apt goes on working. When
// another package manager is at work it waits for it; when anything fails the installed version
// stays, or is put back, and dpkg is left with nothing unfinished.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"

namespace ruvo::updates {

// The system whose packages apt and dpkg change: the machine's own ("/"), or, in tests, a scratch
// root with its own package database, apt configuration and repositories.
struct DebSystem {
  std::filesystem::path root = "/";
  // How long to wait for another package manager (apt, unattended-upgrades, PackageKit) to let
  // go of the package database before giving up.
  std::chrono::seconds lock_timeout{600};
};

// apt-get and dpkg for that system, each with the options that make them work on its root.
std::vector<std::string> apt_get_command(const DebSystem& system);
std::vector<std::string> dpkg_command(const DebSystem& system);

// Installs `package` (a verified .deb in a working folder of root's, where the installed
// version is also saved while it runs) as `apt-get install ./package.deb` would, never removing
// another package. Nothing changes when apt cannot resolve its dependencies; when it fails after
// dpkg began, the installed version is put back and the packages it brought are purged.
Result<> install_deb(const DebSystem& system, const std::filesystem::path& package);

}  // namespace ruvo::updates
