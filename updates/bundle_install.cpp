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

// Removes a tree that may hold directories without write permission (a package may make its
// folders read-only).
void remove_tree(const fs::path& root) {
  std::error_code error;
  fs::remove_all(root, error);
  if (!error) return;
  for (auto it = fs::recursive_directory_iterator(root, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_directory(error) && !it->is_symlink(error)) {
      chmod(it->path().c_str(), S_IRWXU);
    }
  }
  chmod(root.c_str(), S_IRWXU);
  fs::remove_all(root, error);
}

// The installation's working directory: a uniquely named folder, removed with everything in it
// when the installation ends, unless it holds the only copy of the installed bundle.
class WorkingDirectory {
 public:
  // Creates `<folder>/<prefix>XXXXXX`; on failure `error` holds the system's error number.
  static std::optional<WorkingDirectory> create(const fs::path& folder, const std::string& prefix,
                                                int& error) {
    std::string pattern = (folder / (prefix + "XXXXXX")).string();
    if (!mkdtemp(pattern.data())) {
      error = errno;
      return std::nullopt;
    }
    // libarchive refuses to write below a symbolic link, so the path must have none.
    std::error_code canonical_error;
    fs::path path = fs::canonical(pattern, canonical_error);
    if (canonical_error) {
      rmdir(pattern.c_str());
      error = canonical_error.value();
      return std::nullopt;
    }
    return WorkingDirectory(std::move(path));
  }

  WorkingDirectory(WorkingDirectory&& other) noexcept
      : path_(std::move(other.path_)), keep_(other.keep_) {
    other.path_.clear();
  }
  WorkingDirectory& operator=(WorkingDirectory&& other) noexcept {
    std::swap(path_, other.path_);
    std::swap(keep_, other.keep_);
    return *this;
  }
  ~WorkingDirectory() {
    if (!path_.empty() && !keep_) remove_tree(path_);
  }

  const fs::path& path() const { return path_; }
  void keep(bool keep) { keep_ = keep; }

 private:
  explicit WorkingDirectory(fs::path path) : path_(std::move(path)) {}

  fs::path path_;
  bool keep_ = false;
};

// Held while an installation works beside a bundle. Installations into one folder run one after
// the other, so a working folder found there by the holder belongs to none that still runs: it
// is left over from one that was killed.
class FolderLock {
 public:
  // Waits for the lock unless told not to; nothing when the folder cannot be opened or,
  // without waiting, another holds it.
  static std::optional<FolderLock> acquire(const fs::path& folder, bool wait = true) {
    const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return std::nullopt;
    while (flock(descriptor, wait ? LOCK_EX : LOCK_EX | LOCK_NB) != 0) {
      if (errno != EINTR) {
        close(descriptor);
        return std::nullopt;
      }
    }
    return FolderLock(descriptor);
  }
  FolderLock(FolderLock&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
  FolderLock& operator=(FolderLock&&) = delete;
  ~FolderLock() {
    if (descriptor_ >= 0) close(descriptor_);
  }

 private:
  explicit FolderLock(int descriptor) : descriptor_(descriptor) {}
  int descriptor_;
};

std::string working_prefix(const fs::path& bundle) {
  return "." + bundle.filename().string() + ".update-";
}

// Called with the folder's lock held.
void remove_stale_working_folders(const fs::path& bundle) {
  const std::string prefix = working_prefix(bundle);
  std::error_code error;
  for (auto it = fs::directory_iterator(bundle.parent_path(), error);
       !error && it != fs::directory_iterator(); it.increment(error)) {
    const std::string name = it->path().filename().string();
    std::error_code kind_error;
    if (!name.starts_with(prefix) || !it->is_directory(kind_error) || it->is_symlink(kind_error)) {
      continue;
    }
    // One killed between the two renames holds the only copy of the installed bundle.
    if (!fs::exists(bundle, kind_error) && fs::exists(it->path() / "current_app", kind_error)) {
      continue;
    }
    remove_tree(it->path());
  }
}

enum class Replaced { done, permission_denied };

// Without a swap: the installed bundle is renamed aside, then the new one in; if the second
// rename fails the installed one goes back.
Result<Replaced> replace_by_renames(const fs::path& bundle, const fs::path& extracted,
                                    WorkingDirectory& work,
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
                                WorkingDirectory& work, const InstallerOptions& options,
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

Result<> install_bundle(std::span<const std::uint8_t> package, const fs::path& installed,
                        const InstallerOptions& options) {
  const auto step = [&options](std::string_view name) {
    if (options.on_step) options.on_step(name);
  };
  const fs::path bundle = without_trailing_slash(installed);
  if (auto own = check_own_folder(bundle, options.identifier, personal_folders_of(options)); !own) {
    return own;
  }

  // Beside the bundle, so that the final rename stays on one file system; only the
  // administrator step, which may move across file systems, works from the temporary folder.
  bool administrator = false;
  int error = 0;
  const auto lock = FolderLock::acquire(bundle.parent_path());
  if (lock) remove_stale_working_folders(bundle);
  auto work = WorkingDirectory::create(bundle.parent_path(), working_prefix(bundle), error);
  if (!work && is_permission_error(error)) {
    administrator = true;
    std::error_code temporary_error;
    const fs::path temporary = options.temporary_directory.empty()
                                   ? fs::temp_directory_path(temporary_error)
                                   : options.temporary_directory;
    if (temporary_error) return failure("no temporary folder: " + temporary_error.message());
    work = WorkingDirectory::create(temporary, "ruvo-update-", error);
    if (!work) return failure(os_failure("cannot create a working folder in", temporary, error));
  } else if (!work) {
    return failure(os_failure("cannot create a working folder beside", bundle, error));
  }

  const fs::path extracted = work->path() / "new";
  if (mkdir(extracted.c_str(), 0777) != 0) {
    return failure(os_failure("cannot create", extracted, errno));
  }
  auto unpacked = extract_package(package, extracted, [&step] { step("entry"); });
  if (!unpacked) return unpacked;
  const mode_t package_mode = make_owner_writable(extracted);
  // A package made before bundles carried the marker still gives one that updates again.
  if (!fs::exists(extracted / bundle_marker_name)) {
    if (auto marked = write_bundle_marker(extracted, options.identifier); !marked) return marked;
  }
  step("extracted");

  if (!administrator) {
    const mode_t installed_mode = make_owner_writable(bundle);
    auto replaced = replace_bundle(bundle, extracted, *work, options, step);
    const bool done = replaced && replaced.value() == Replaced::done;
    // The bundle path holds the new bundle when done, and the installed one otherwise.
    chmod(bundle.c_str(), done ? package_mode : installed_mode);
    if (!replaced) return std::move(replaced).take_error();
    administrator = !done;
  }
  if (administrator) {
    chmod(extracted.c_str(), package_mode);
    if (auto moved = run_admin_move(options.pkexec, bundle, extracted); !moved) return moved;
  }
  step("replaced");

  // A fresh modification time tells the desktop (and Launch Services) that the bundle changed;
  // where it cannot be set nothing is lost.
  utimensat(AT_FDCWD, bundle.c_str(), nullptr, 0);
  return success();
}

}  // namespace ruvo::updates
