// The installation of a verified update package: the new bundle is unpacked beside the
// installed one and takes its place, with administrator rights when this user may not change
// the folder. The installed application is never lost: until the new bundle is in place the old
// one stays at, or goes back to, the bundle path. Blocks its worker thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <span>
#include <string_view>

#include "base/result.h"
#include "config/build_settings.h"
#include "updates/bundle_folder.h"

namespace ruvo::updates {

struct InstallerOptions {
  // The application whose bundle marker a replaced folder must carry.
  std::string identifier{build::APP_IDENTIFIER};
  // The folders never replaced whatever their marker says; GLib's when not given.
  std::optional<PersonalFolders> personal;
  // Runs the administrator step; tests put a stand-in here.
  std::filesystem::path pkexec = "/usr/bin/pkexec";
  // Where the working directory goes when the bundle's own folder may not be changed (the
  // administrator step moves across file systems); the system's temporary directory if empty.
  std::filesystem::path temporary_directory;
  // Swap the two bundles in one step where the file system can; off, they are renamed one
  // after the other, as on file systems that cannot swap.
  bool exchange = true;
  // Told each step as it is done ("entry" per unpacked entry, "extracted", "set aside",
  // "replaced"); tests stop the installation there.
  std::function<void(std::string_view step)> on_step;
};

// Puts the bundle that `package` (a gzip-compressed tar archive, already verified) holds at
// `bundle`. On failure the installed bundle is unchanged and the working directories are gone.
// Only a folder of the application's own (check_own_folder) is ever replaced; the new bundle
// carries the marker too.
Result<> install_bundle(std::span<const std::uint8_t> package, const std::filesystem::path& bundle,
                        const InstallerOptions& options = {});

// Removes the working folders that killed installations left beside `bundle`, when it is the
// application's own folder and no installation runs there now.
void clean_after_killed_installations(const std::filesystem::path& bundle,
                                      const InstallerOptions& options = {});

}  // namespace ruvo::updates
