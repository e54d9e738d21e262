#include "updates/bundle_install.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "updates/admin_install.h"
#include "updates/deb_install.h"
#include "updates/package_extract.h"
#include "updates/package_format.h"
#include "updates/personal_install.h"

namespace ruvo::updates {
namespace fs = std::filesystem;
namespace {

bool is_permission_error(int error) { return error == EACCES || error == EPERM; }

bool is_exchange_unsupported(int error) {
  return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP;
}

std::string os_failure(std::string_view what, const fs::path& path, int error) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(error);
}

// Swaps two paths in one step, so neither is ever missing.
int exchange_paths(const fs::path& first, const fs::path& second) {
#if defined(__linux__)
  return renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE);
#elif defined(__APPLE__)
  return renamex_np(first.c_str(), second.c_str(), RENAME_SWAP);
#else
  errno = ENOSYS;
  return -1;
#endif
}

// Without a swap: the installed bundle is renamed aside, then the new one in; if the second
// rename fails the installed one goes back.
Result<> replace_by_renames(const fs::path& bundle, const fs::path& extracted, WorkingFolder& work,
                            const std::function<void(std::string_view)>& step) {
  const fs::path set_aside = work.path() / "current_app";
  if (std::rename(bundle.c_str(), set_aside.c_str()) != 0) {
    return failure(os_failure("cannot move aside", bundle, errno));
  }
  work.keep(true);
  step("set aside");
  if (std::rename(extracted.c_str(), bundle.c_str()) == 0) {
    work.keep(false);
    return success();
  }
  const int error = errno;
  if (std::rename(set_aside.c_str(), bundle.c_str()) == 0) {
    work.keep(false);
    return failure(os_failure("cannot move the new bundle to", bundle, error));
  }
  return failure(os_failure("cannot move the new bundle to", bundle, error) +
                 "; the installed bundle is kept at " + set_aside.string());
}

Result<> replace_bundle(const fs::path& bundle, const fs::path& extracted, WorkingFolder& work,
                        const InstallerOptions& options,
                        const std::function<void(std::string_view)>& step) {
  if (options.exchange) {
    // The old bundle ends up where the new one was, inside the working directory.
    if (exchange_paths(extracted, bundle) == 0) return success();
    const int error = errno;
    if (!is_exchange_unsupported(error)) {
      return failure(os_failure("cannot replace", bundle, error));
    }
  }
  return replace_by_renames(bundle, extracted, work, step);
}

fs::path without_trailing_slash(const fs::path& path) {
  fs::path normal = path.lexically_normal();
  return normal.has_filename() ? normal : normal.parent_path();
}

// A folder moves to another parent only when its owner may write it (its ".." entry changes), so
// a read-only bundle is made writable for the move; returns the mode it had.
mode_t make_owner_writable(const fs::path& folder) {
  struct stat status {};
  if (stat(folder.c_str(), &status) != 0) return 0;
  const mode_t mode = status.st_mode & 07777;
  if ((mode & S_IWUSR) == 0) chmod(folder.c_str(), mode | S_IWUSR);
  return mode;
}

// A folder moves to another parent only when this user may change it (its ".." entry changes):
// root, or its owner, who can make it writable.
bool may_move(const fs::path& folder) {
  struct stat status {};
  return geteuid() == 0 || stat(folder.c_str(), &status) != 0 || status.st_uid == geteuid();
}

// Root gives the new bundle the installed one's owner, as if that owner had unpacked it.
Result<> give_owner_of(const fs::path& bundle, const fs::path& tree) {
  struct stat owner {};
  if (stat(bundle.c_str(), &owner) != 0) return failure(os_failure("cannot read", bundle, errno));
  if (owner.st_uid == geteuid() && owner.st_gid == getegid()) return success();
  const auto give = [&owner](const fs::path& path) -> Result<> {
    if (lchown(path.c_str(), owner.st_uid, owner.st_gid) == 0) return success();
    return failure(os_failure("cannot change the owner of", path, errno));
  };
  if (auto given = give(tree); !given) return given;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(tree, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (auto given = give(it->path()); !given) return given;
  }
  if (error) return failure(os_failure("cannot read", tree, error.value()));
  return success();
}

PersonalFolders personal_folders_of(const InstallerOptions& options) {
  return options.personal ? *options.personal : personal_folders();
}

}  // namespace

void clean_after_killed_installations(const fs::path& installed, const InstallerOptions& options) {
  const fs::path bundle = without_trailing_slash(installed);
  if (!check_own_folder(bundle, options.identifier, personal_folders_of(options))) return;
  if (auto lock = FolderLock::acquire(bundle.parent_path(), false)) {
    remove_stale_working_folders(bundle);
  }
}

Result<Installation> Installation::begin(const fs::path& installed, InstallerOptions options) {
  const fs::path bundle = without_trailing_slash(installed);
  RUVO_TRY(check_installable_kind(options.kind));
  if (options.kind == "deb") return begin_in_temporary_folder(bundle, std::move(options));
  RUVO_TRY(check_own_folder(bundle, options.identifier, personal_folders_of(options)));

  int error = 0;
  std::optional<WorkingFolder> work;
  {
    const auto lock = FolderLock::acquire(bundle.parent_path());
    if (lock) remove_stale_working_folders(bundle);
    work = WorkingFolder::create(bundle.parent_path(), working_prefix(bundle), error);
  }
  if (work) {
    const bool administrator = !may_move(bundle);
    return Installation(bundle, std::move(options), std::move(*work), administrator);
  }
  if (!is_permission_error(error)) {
    return failure(os_failure("cannot create a working folder beside", bundle, error));
  }
  return begin_in_temporary_folder(bundle, std::move(options));
}

Result<Installation> Installation::begin_in_temporary_folder(const fs::path& bundle,
                                                             InstallerOptions options) {
  int error = 0;
  std::error_code temporary_error;
  const fs::path temporary = options.temporary_directory.empty()
                                 ? fs::temp_directory_path(temporary_error)
                                 : options.temporary_directory;
  if (temporary_error) return failure("no temporary folder: " + temporary_error.message());
  auto work = WorkingFolder::create(temporary, "ruvo-update-", error);
  if (!work) return failure(os_failure("cannot create a working folder in", temporary, error));
  // Root installs a Debian package itself; anyone else needs the administrator step.
  const bool administrator = options.kind != "deb" || geteuid() != 0;
  return Installation(bundle, std::move(options), std::move(*work), administrator);
}

fs::path Installation::package_file() const {
  return work_.path() / (options_.kind == "deb" ? "package.deb" : "package.tar.gz");
}

Result<> Installation::install(std::string_view signature) {
  const auto step = [this](std::string_view name) {
    if (options_.on_step) options_.on_step(name);
  };
  if (administrator_) {
    // Root checks and unpacks a copy of its own; nothing this user unpacked is trusted.
    const RootInstallRequest request{bundle_, package_file(), std::string(signature)};
    if (auto done = run_root_install(options_.pkexec, options_.root_program, request); !done) {
      return done;
    }
    step("replaced");
    return success();
  }
  if (auto format = check_package_format(package_file(), options_.kind); !format) return format;
  if (options_.kind == "deb") {
    if (auto installed = install_deb(options_.deb_system, package_file()); !installed) return installed;
    step("replaced");
    return success();
  }

  const fs::path extracted = work_.path() / "new";
  if (mkdir(extracted.c_str(), 0777) != 0) {
    return failure(os_failure("cannot create", extracted, errno));
  }
  auto unpacked = extract_package(package_file(), extracted, [&step] { step("entry"); });
  if (!unpacked) return unpacked;
  unlink(package_file().c_str());  // its room is better left to the swap
  const mode_t package_mode = make_owner_writable(extracted);
  // A package made before bundles carried the marker still gives one that updates again.
  if (!fs::exists(extracted / bundle_marker_name)) {
    if (auto marked = write_bundle_marker(extracted, options_.identifier); !marked) return marked;
  }
  if (geteuid() == 0) {
    if (auto owned = give_owner_of(bundle_, extracted); !owned) return owned;
  }
  const bool personal = is_personal_installation(bundle_, options_.identifier,
                                                 personal_folders_of(options_).home);
  if (personal) carry_personal_marker(extracted, options_.identifier);
  step("extracted");

  {
    // Installations into one folder swap one after the other.
    const auto lock = FolderLock::acquire(bundle_.parent_path());
    const mode_t installed_mode = make_owner_writable(bundle_);
    auto replaced = replace_bundle(bundle_, extracted, work_, options_, step);
    // The bundle path holds the new bundle when done, and the installed one otherwise.
    chmod(bundle_.c_str(), replaced ? package_mode : installed_mode);
    if (!replaced) return replaced;
  }
  step("replaced");

  // A fresh modification time tells the desktop (and Launch Services) that the bundle changed;
  // where it cannot be set nothing is lost.
  utimensat(AT_FDCWD, bundle_.c_str(), nullptr, 0);
  if (personal) refresh_personal_installation(bundle_);
  return success();
}

}  // namespace ruvo::updates
