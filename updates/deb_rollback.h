// What a Debian package update needs to undo itself: the installed version packed again from
// the files and control data dpkg keeps for it (as dpkg-repack does; a package installed from a
// file is in no cache), the set of packages before, and the way back to them.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "base/result.h"
#include "updates/deb_install.h"

namespace ruvo::updates {

// The packages dpkg knows in any state but "not installed".
Result<std::set<std::string>> present_packages(const DebSystem& system);

// The version of `name` when it is installed and configured; nothing otherwise.
Result<std::optional<std::string>> installed_version(const DebSystem& system,
                                                     const std::string& name);

// What `dpkg --audit` reports: empty when no package is left half-installed or unconfigured.
Result<std::string> audit(const DebSystem& system);

// Packs the installed `name` into `deb`, using `folder` (which must not exist) for its tree.
Result<> save_installed(const DebSystem& system, const std::string& name,
                        const std::filesystem::path& folder, const std::filesystem::path& deb);

// Installs `saved` (when there is one) with dpkg and purges the packages not in `before`, then
// checks that dpkg has nothing unfinished.
Result<> put_back(const DebSystem& system, const std::optional<std::filesystem::path>& saved,
                  const std::set<std::string>& before);

}  // namespace ruvo::updates
