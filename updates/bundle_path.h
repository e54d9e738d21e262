// Where the installed application bundle is, found from the running executable.
#pragma once

#include <filesystem>

#include "base/result.h"

namespace ruvo::updates {

// The directory that holds the executable, or, when that directory's path contains
// Contents/MacOS, the directory two levels above it (the .app bundle). Fails with the
// extract-path text when a needed directory does not exist.
Result<std::filesystem::path> installed_bundle_path(const std::filesystem::path& executable);

}  // namespace ruvo::updates
