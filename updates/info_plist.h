// The executable that a macOS application bundle names in Contents/Info.plist, read with
// GLib's markup parser. Portable, so that it is tested on every platform.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace ruvo::updates {

// The CFBundleExecutable string of the top-level dictionary of an XML property list. Fails when
// the text is not such a list, the entry is missing or not a string, or the name is not a plain
// file name.
Result<std::string> bundle_executable_name(std::string_view info_plist);

// The same, read from <bundle>/Contents/Info.plist.
Result<std::string> read_bundle_executable_name(const std::filesystem::path& bundle);

}  // namespace ruvo::updates
