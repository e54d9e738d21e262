// Which package an installation takes: a folder installation (bundle kind "app") a
// gzip-compressed tar archive of the bundle folder, a Debian package installation ("deb") a
// Debian binary package, which dpkg installs. A manifest may offer either under the fallback
// key, so the package's own bytes decide, before anything is unpacked or installed.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace ruvo::updates {

// Whether this program installs updates itself for its bundle kind: other kinds (rpm,
// appimage, ...) are updated by their own package manager.
Result<> check_installable_kind(std::string_view kind);

// Success when the package file is of the form the bundle kind takes.
Result<> check_package_format(const std::filesystem::path& package, std::string_view kind);

}  // namespace ruvo::updates
