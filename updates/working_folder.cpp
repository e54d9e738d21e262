#include "updates/working_folder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace ruvo::updates {
namespace fs = std::filesystem;
namespace {

// Opens a folder (not a link to one) and takes its lock; nothing when it cannot be opened or,
// without waiting, another holds it.
UniqueFd lock_folder(const fs::path& folder, bool wait) {
  UniqueFd descriptor(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!descriptor) return {};
  while (flock(descriptor.get(), wait ? LOCK_EX : LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) return {};
  }
  return descriptor;
}

}  // namespace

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

std::optional<FolderLock> FolderLock::acquire(const fs::path& folder, bool wait) {
  UniqueFd descriptor = lock_folder(folder, wait);
  if (!descriptor) return std::nullopt;
  return FolderLock(std::move(descriptor));
}

std::optional<WorkingFolder> WorkingFolder::create(const fs::path& folder,
                                                   const std::string& prefix, int& error) {
  std::string pattern = (folder / (prefix + "XXXXXX")).string();
  if (!mkdtemp(pattern.data())) {
    error = errno;
    return std::nullopt;
  }
  // libarchive refuses to write below a symbolic link, so the path must have none.
  std::error_code canonical_error;
  fs::path path = fs::canonical(pattern, canonical_error);
  UniqueFd lock = canonical_error ? UniqueFd() : lock_folder(path, false);
  if (!lock) {
    error = canonical_error ? canonical_error.value() : errno;
    rmdir(pattern.c_str());
    return std::nullopt;
  }
  return WorkingFolder(std::move(path), std::move(lock));
}

WorkingFolder::WorkingFolder(WorkingFolder&& other) noexcept
    : path_(std::move(other.path_)),
      lock_(std::move(other.lock_)),
      keep_(other.keep_) {
  other.path_.clear();
}

WorkingFolder& WorkingFolder::operator=(WorkingFolder&& other) noexcept {
  std::swap(path_, other.path_);
  std::swap(lock_, other.lock_);
  std::swap(keep_, other.keep_);
  return *this;
}

WorkingFolder::~WorkingFolder() {
  // Removed while still locked (the lock goes after this), so no cleaner takes it for a stale
  // one half-way.
  if (!path_.empty() && !keep_) remove_tree(path_);
}

std::string working_prefix(const fs::path& bundle) {
  return "." + bundle.filename().string() + ".update-";
}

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
    const UniqueFd lock = lock_folder(it->path(), false);
    if (!lock) continue;  // its installation still runs
    remove_tree(it->path());
  }
}

}  // namespace ruvo::updates
