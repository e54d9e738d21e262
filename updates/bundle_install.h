// The installation of a verified update package: the new bundle is unpacked beside the
// installed one and takes its place, with administrator rights when this user may not change
// the folder. The installed application is never lost: until the new bundle is in place the old
// one stays at, or goes back to, the bundle path. Blocks its thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "config/build_settings.h"
#include "updates/bundle_folder.h"
#include "updates/working_folder.h"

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

// One installation over the bundle at a path. Its working folder, which receives the downloaded
// package and the unpacked new bundle, lies beside the bundle, on the bundle's file system, so
// that the new bundle moves into place in one rename; only when this user may not change the
// bundle's folder does it lie in the temporary folder, for the administrator step. The working
// folder goes, with everything in it, when the object goes.
class Installation {
 public:
  // Refuses a folder that is not the application's own (check_own_folder) before anything is
  // written, removes what killed installations left beside it, and makes the working folder.
  static Result<Installation> begin(const std::filesystem::path& bundle,
                                    InstallerOptions options = {});

  // Where the package is to be written, in the working folder.
  std::filesystem::path package_file() const;

  // Unpacks the package file (a gzip-compressed tar archive, already verified) and puts the
  // bundle it holds at the bundle path. On failure the installed bundle is unchanged. The new
  // bundle carries the marker too.
  Result<> install();

 private:
  Installation(std::filesystem::path bundle, InstallerOptions options, WorkingFolder work,
               bool administrator)
      : bundle_(std::move(bundle)),
        options_(std::move(options)),
        work_(std::move(work)),
        administrator_(administrator) {}

  std::filesystem::path bundle_;
  InstallerOptions options_;
  WorkingFolder work_;
  bool administrator_;  // the working folder is not beside the bundle
};

// Removes the working folders that killed installations left beside `bundle`, when it is the
// application's own folder and no installation is making one there now.
void clean_after_killed_installations(const std::filesystem::path& bundle,
                                      const InstallerOptions& options = {});

}  // namespace ruvo::updates
