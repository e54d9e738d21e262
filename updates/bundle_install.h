// The installation of a verified update package: the new bundle is unpacked beside the
// installed one and takes its place; when this user may not change the bundle, the installed
// program does it as root (updates/admin_install.h). The installed application is never lost:
// until the new bundle is in place the old one stays at, or goes back to, the bundle path.
// Blocks its thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "config/build_settings.h"
#include "updates/bundle_folder.h"
#include "updates/deb_install.h"
#include "updates/working_folder.h"

namespace ruvo::updates {

struct InstallerOptions {
  // Which installation this is: "app", a folder of its own that the new bundle replaces, or
  // "deb", a Debian package that apt updates (updates/package_format.h).
  std::string kind{build::BUNDLE_KIND};
  // The application whose bundle marker a replaced folder must carry.
  std::string identifier{build::APP_IDENTIFIER};
  // The folders never replaced whatever their marker says; GLib's when not given.
  std::optional<PersonalFolders> personal;
  // Runs the administrator step; tests put a stand-in here.
  std::filesystem::path pkexec = "/usr/bin/pkexec";
  // The program that pkexec runs for the administrator step: the installed shell, which only
  // root may change.
  std::filesystem::path root_program;
  // The system whose package database a "deb" installation changes, as root; tests give a
  // scratch root.
  DebSystem deb_system;
  // Where the working directory goes when the bundle's own folder may not be changed (the
  // package waits there for root to copy it), and for a "deb" installation; the system's
  // temporary directory if empty.
  std::filesystem::path temporary_directory;
  // Swap the two bundles in one step where the file system can; off, they are renamed one
  // after the other, as on file systems that cannot swap.
  bool exchange = true;
  // Told each step as it is done (as root, "copied" and "verified" first; then "entry" per
  // unpacked entry, "extracted", "set aside", "replaced"); tests stop the installation there.
  std::function<void(std::string_view step)> on_step;
};

// One installation over the bundle at a path. Its working folder, which receives the downloaded
// package and the unpacked new bundle, lies beside the bundle, on the bundle's file system, so
// that the new bundle moves into place in one rename; when this user may not change the bundle's
// folder it lies in the temporary folder, where root copies the package from. The working
// folder goes, with everything in it, when the object goes.
class Installation {
 public:
  // Refuses a folder that is not the application's own (check_own_folder) before anything is
  // written, removes what killed installations left beside it, and makes the working folder.
  // A "deb" installation replaces no folder: its package goes to the temporary folder.
  static Result<Installation> begin(const std::filesystem::path& bundle,
                                    InstallerOptions options = {});

  // Where the package is to be written, in the working folder.
  std::filesystem::path package_file() const;

  // Whether only the administrator step can replace the bundle.
  bool needs_administrator() const { return administrator_; }

  // Unpacks the package file (a gzip-compressed tar archive, already verified) and puts the
  // bundle it holds at the bundle path; the new bundle carries the marker and, when root
  // installs, the installed bundle's owner. A "deb" installation has apt install the package
  // instead. When this user may not, the administrator step does either with the package's
  // `signature` (base64 of the signature file), which root checks again. A package of the
  // other kind is refused. On failure the installed bundle is unchanged.
  Result<> install(std::string_view signature);

 private:
  static Result<Installation> begin_in_temporary_folder(const std::filesystem::path& bundle,
                                                        InstallerOptions options);
  Installation(std::filesystem::path bundle, InstallerOptions options, WorkingFolder work,
               bool administrator)
      : bundle_(std::move(bundle)),
        options_(std::move(options)),
        work_(std::move(work)),
        administrator_(administrator) {}

  std::filesystem::path bundle_;
  InstallerOptions options_;
  WorkingFolder work_;
  bool administrator_;  // only root may replace the bundle
};

// Removes the working folders that killed installations left beside `bundle`, when it is the
// application's own folder and no installation is making one there now.
void clean_after_killed_installations(const std::filesystem::path& bundle,
                                      const InstallerOptions& options = {});

}  // namespace ruvo::updates
