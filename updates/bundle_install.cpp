#include "updates/bundle_install.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>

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

constexpr std::string_view shared_folders[] = {
    "/", "/bin", "/sbin", "/lib", "/lib64", "/etc", "/var", "/tmp", "/opt", "/home", "/root",
    "/usr", "/usr/bin", "/usr/sbin", "/usr/lib", "/usr/lib64", "/usr/libexec", "/usr/games",
    "/usr/local", "/usr/local/bin", "/usr/local/sbin", "/usr/local/lib", "/Applications",
    "/Users",
};

}  // namespace

bool is_shared_folder(const fs::path& folder) {
  const fs::path normal = without_trailing_slash(folder);
  for (const std::string_view shared : shared_folders) {
    if (normal == shared) return true;
  }
  const char* home = std::getenv("HOME");
  if (home && *home) {
    const fs::path home_folder = without_trailing_slash(home);
    for (const fs::path& personal : {home_folder, home_folder / "bin",
                                     home_folder / ".local" / "bin", home_folder / "Desktop",
                                     home_folder / "Downloads"}) {
      if (normal == personal) return true;
    }
  }
  return false;
}

Result<> install_bundle(std::span<const std::uint8_t> package, const fs::path& installed,
                        const InstallerOptions& options) {
  const auto step = [&options](std::string_view name) {
    if (options.on_step) options.on_step(name);
  };
  const fs::path bundle = without_trailing_slash(installed);
  if (is_shared_folder(bundle)) {
    return failure(bundle.string() + " holds other programs' files too, so it is not replaced; "
                   "a program installed there is updated by its package manager");
  }

  // Beside the bundle, so that the final rename stays on one file system; only the
  // administrator step, which may move across file systems, works from the temporary folder.
  bool administrator = false;
  int error = 0;
  auto work = WorkingDirectory::create(bundle.parent_path(),
                                       "." + bundle.filename().string() + ".update-", error);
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
  step("extracted");

  if (!administrator) {
    auto replaced = replace_bundle(bundle, extracted, *work, options, step);
    if (!replaced) return std::move(replaced).take_error();
    administrator = replaced.value() == Replaced::permission_denied;
  }
  if (administrator) {
    if (auto moved = run_admin_move(options.pkexec, bundle, extracted); !moved) return moved;
  }
  step("replaced");

  // A fresh modification time tells the desktop (and Launch Services) that the bundle changed;
  // where it cannot be set nothing is lost.
  utimensat(AT_FDCWD, bundle.c_str(), nullptr, 0);
  return success();
}

}  // namespace ruvo::updates
