// A person's own installation, made by the release package's install.sh: the program folder in
// ~/.local/lib/<identifier>, its desktop entry, icons and metainfo under the data folder. After
// an update has replaced the folder, the new bundle's install.sh, run in place, writes those
// files again, so the launcher shows the new version's entry and icons.
#pragma once

#include <filesystem>
#include <string_view>

namespace ruvo::updates {

// The file install.sh leaves in the folder it installed: the identifier and a line feed.
inline constexpr std::string_view personal_install_marker_name = ".ruvo-user-install";

// Whether `bundle` is such an installation of this user: ~/.local/lib/<identifier> under `home`,
// holding the marker as a plain file of this user's own that names `identifier`.
bool is_personal_installation(const std::filesystem::path& bundle, std::string_view identifier,
                              const std::filesystem::path& home);

// Marks the unpacked new bundle as the person's installation before it takes the old one's
// place. A failure is reported on standard error: the update goes on without it.
void carry_personal_marker(const std::filesystem::path& unpacked, std::string_view identifier);

// Runs the installed bundle's own install.sh in place, which writes its entry, icons and
// metainfo again. A failure is reported on standard error; the update stands either way.
void refresh_personal_installation(const std::filesystem::path& bundle);

}  // namespace ruvo::updates
