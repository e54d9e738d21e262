// Which executable the application restarts into once a new bundle is in place.
#pragma once

#include <filesystem>

namespace ruvo::updates {

// For a macOS bundle (the executable inside <bundle>/Contents/MacOS), the executable that the
// new bundle's Contents/Info.plist names, so that a new version may rename it; the current
// executable's path when that cannot be read. For a folder bundle, the launcher inside it, which
// every start goes through whatever program it becomes in the new version.
std::filesystem::path restart_executable(const std::filesystem::path& bundle,
                                         const std::filesystem::path& current_executable);

}  // namespace ruvo::updates
