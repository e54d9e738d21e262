// The installation of a verified update package: the new bundle is unpacked beside the
// installed one and takes its place, with administrator rights when this user may not change
// the folder. The installed application is never lost: until the new bundle is in place the old
// one stays at, or goes back to, the bundle path. Blocks its worker thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string_view>

#include "base/result.h"

namespace ruvo::updates {

struct InstallerOptions {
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

// True for folders that hold more than one program's files (/usr/bin, /opt, a home folder, ...):
// a program that a package manager put in /usr/bin would otherwise take that whole folder for
// its bundle.
bool is_shared_folder(const std::filesystem::path& folder);

// Puts the bundle that `package` (a gzip-compressed tar archive, already verified) holds at
// `bundle`. On failure the installed bundle is unchanged and the working directories are gone.
// A shared folder is never replaced.
Result<> install_bundle(std::span<const std::uint8_t> package, const std::filesystem::path& bundle,
                        const InstallerOptions& options = {});

}  // namespace ruvo::updates
