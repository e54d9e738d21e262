#include "base/root_owned.h"

#include <sys/stat.h>

namespace ruvo {
namespace {

// Whether no one but root may change `status`, a `kind` of file, or replace `below`, the entry
// of it on the way to the file: a folder that others may write to keeps root's entries from
// them only with its sticky bit (as /tmp does).
bool only_root_may_change(const struct stat& status, mode_t kind, const struct stat* below) {
  if ((status.st_mode & S_IFMT) != kind || status.st_uid != 0) return false;
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) == 0) return true;
  return kind == S_IFDIR && (status.st_mode & S_ISVTX) && below && below->st_uid == 0;
}

}  // namespace

Result<> check_only_root_may_change(const std::filesystem::path& file) {
  const auto refused = [](const std::filesystem::path& path) {
    return failure(path.string() + " may be changed by a user other than root");
  };
  const std::filesystem::path path = std::filesystem::absolute(file).lexically_normal();
  struct stat below {};
  if (lstat(path.c_str(), &below) != 0 || !only_root_may_change(below, S_IFREG, nullptr)) {
    return refused(path);
  }
  for (std::filesystem::path folder = path.parent_path();; folder = folder.parent_path()) {
    struct stat status {};
    if (lstat(folder.c_str(), &status) != 0 || !only_root_may_change(status, S_IFDIR, &below)) {
      return refused(folder);
    }
    if (folder == folder.root_path()) return success();
    below = status;
  }
}

}  // namespace ruvo
