// Which folder an update may replace. On Linux the bundle is the folder that holds the
// executable, and a person may have saved the program anywhere, next to their own files: only a
// folder that carries the bundle marker naming this application is the program's own, and the
// home folder, the person's own folders and the system's shared folders never are.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace ruvo::updates {

// The file at the top of every bundle folder that the release package, the demo installation
// and the installer make; it holds the application's identifier and a line feed.
inline constexpr std::string_view bundle_marker_name = ".ruvo-bundle";

// The person's home folder and the folders the desktop gives them (Desktop, Downloads,
// Documents, ... in the person's language).
struct PersonalFolders {
  std::filesystem::path home;
  std::vector<std::filesystem::path> special;
};

// As GLib finds them for this process.
PersonalFolders personal_folders();

// True for folders that hold more than one program's or person's files: /usr/bin, /opt, the
// home folder and the person's own folders.
bool is_shared_folder(const std::filesystem::path& folder, const PersonalFolders& personal);
bool is_shared_folder(const std::filesystem::path& folder);

// Success when `bundle` is a folder of this application's own, which an update may replace;
// otherwise the text that tells the person so and where to put the program.
Result<> check_own_folder(const std::filesystem::path& bundle, std::string_view identifier,
                          const PersonalFolders& personal);

// Writes the marker naming `identifier` into `bundle`.
Result<> write_bundle_marker(const std::filesystem::path& bundle, std::string_view identifier);

// The text of a refused folder, which names the folder that install.sh installs into.
std::string not_own_folder_text(const std::filesystem::path& bundle, std::string_view identifier,
                                const PersonalFolders& personal);

}  // namespace ruvo::updates
