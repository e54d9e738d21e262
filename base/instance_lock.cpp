#include "base/instance_lock.h"

#include <fcntl.h>
#include <limits.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace ruvo {
namespace {

// The lock's file, or false without a usable runtime folder (unset, relative, too long a path).
bool lock_path(const char* identifier, char (&path)[PATH_MAX]) {
  const char* folder = std::getenv("XDG_RUNTIME_DIR");
  if (!folder || folder[0] != '/') return false;
  const int length = std::snprintf(path, sizeof path, "%s/%s.lock", folder, identifier);
  return length > 0 && static_cast<size_t>(length) < sizeof path;
}

// Open-file-description locks: two opens of the file conflict even in one process, and the lock
// goes with the last descriptor of this open, not with any close of the file in the process.
struct flock whole_file(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return lock;
}

}  // namespace

bool instance_may_run(const char* identifier) {
  char path[PATH_MAX];
  if (!lock_path(identifier, path)) return true;
  const UniqueFd descriptor(open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!descriptor) return errno != ENOENT;
  struct flock lock = whole_file(F_WRLCK);
  const bool answered = fcntl(descriptor.get(), F_OFD_GETLK, &lock) == 0;
  return !answered || lock.l_type != F_UNLCK;
}

InstanceLock InstanceLock::take(const char* identifier) {
  char path[PATH_MAX];
  if (!lock_path(identifier, path)) return {};
  UniqueFd descriptor(open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!descriptor) return {};
  struct flock lock = whole_file(F_WRLCK);
  if (fcntl(descriptor.get(), F_OFD_SETLK, &lock) != 0) return {};
  return InstanceLock(std::move(descriptor));
}

}  // namespace ruvo
