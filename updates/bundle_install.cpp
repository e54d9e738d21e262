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

#include "updates/admin_move.h"
#include "updates/package_extract.h"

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

enum class Replaced { done, permission_denied };

// Without a swap: the installed bundle is renamed aside, then the new one in; if the second
// rename fails the installed one goes back.
Result<Replaced> replace_by_renames(const fs::path& bundle, const fs::path& extracted,
                                    WorkingFolder& work,
                                    const std::function<void(std::string_view)>& step) {
  const fs::path set_aside = work.path() / "current_app";
  if (std::rename(bundle.c_str(), set_aside.c_str()) != 0) {
    const int error = errno;
    if (is_permission_error(error)) return Replaced::permission_denied;
    return failure(os_failure("cannot move aside", bundle, error));
  }
  work.keep(true);
  step("set aside");
  if (std::rename(extracted.c_str(), bundle.c_str()) == 0) {
    work.keep(false);
    return Replaced::done;
  }
  const int error = errno;
  if (std::rename(set_aside.c_str(), bundle.c_str()) == 0) {
    work.keep(false);
    return failure(os_failure("cannot move the new bundle to", bundle, error));
  }
  return failure(os_failure("cannot move the new bundle to", bundle, error) +
                 "; the installed bundle is kept at " + set_aside.string());
}

Result<Replaced> replace_bundle(const fs::path& bundle, const fs::path& extracted,
                                WorkingFolder& work, const InstallerOptions& options,
                                const std::function<void(std::string_view)>& step) {
  if (options.exchange) {
    // The old bundle ends up where the new one was, inside the working directory.
    if (exchange_paths(extracted, bundle) == 0) return Replaced::done;
    const int error = errno;
    if (is_permission_error(error)) return Replaced::permission_denied;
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
  if (auto own = check_own_folder(bundle, options.identifier, personal_folders_of(options)); !own) {
    return std::move(own).take_error();
  }

  int error = 0;
  std::optional<WorkingFolder> work;
  {
    const auto lock = FolderLock::acquire(bundle.parent_path());
    if (lock) remove_stale_working_folders(bundle);
    work = WorkingFolder::create(bundle.parent_path(), working_prefix(bundle), error);
  }
  if (work) return Installation(bundle, std::move(options), std::move(*work), false);
  if (!is_permission_error(error)) {
    return failure(os_failure("cannot create a working folder beside", bundle, error));
  }

  // Only the administrator step, which may move across file systems, works from the temporary
  // folder.
  std::error_code temporary_error;
  const fs::path temporary = options.temporary_directory.empty()
                                 ? fs::temp_directory_path(temporary_error)
                                 : options.temporary_directory;
  if (temporary_error) return failure("no temporary folder: " + temporary_error.message());
  work = WorkingFolder::create(temporary, "ruvo-update-", error);
  if (!work) return failure(os_failure("cannot create a working folder in", temporary, error));
  return Installation(bundle, std::move(options), std::move(*work), true);
}

fs::path Installation::package_file() const { return work_.path() / "package.tar.gz"; }

Result<> Installation::install() {
  const auto step = [this](std::string_view name) {
    if (options_.on_step) options_.on_step(name);
  };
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
  step("extracted");

  bool administrator = administrator_;
  if (!administrator) {
    // Installations into one folder swap one after the other.
    const auto lock = FolderLock::acquire(bundle_.parent_path());
    const mode_t installed_mode = make_owner_writable(bundle_);
    auto replaced = replace_bundle(bundle_, extracted, work_, options_, step);
    const bool done = replaced && replaced.value() == Replaced::done;
    // The bundle path holds the new bundle when done, and the installed one otherwise.
    chmod(bundle_.c_str(), done ? package_mode : installed_mode);
    if (!replaced) return std::move(replaced).take_error();
    administrator = !done;
  }
  if (administrator) {
    chmod(extracted.c_str(), package_mode);
    if (auto moved = run_admin_move(options_.pkexec, bundle_, extracted); !moved) return moved;
  }
  step("replaced");

  // A fresh modification time tells the desktop (and Launch Services) that the bundle changed;
  // where it cannot be set nothing is lost.
  utimensat(AT_FDCWD, bundle_.c_str(), nullptr, 0);
  return success();
}

}  // namespace ruvo::updates
