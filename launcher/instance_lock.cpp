#include "launcher/instance_lock.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace ruvo::launcher {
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
  const int descriptor = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (descriptor < 0) return errno != ENOENT;
  struct flock lock = whole_file(F_WRLCK);
  const bool answered = fcntl(descriptor, F_OFD_GETLK, &lock) == 0;
  close(descriptor);
  return !answered || lock.l_type != F_UNLCK;
}

InstanceLock InstanceLock::take(const char* identifier) {
  char path[PATH_MAX];
  if (!lock_path(identifier, path)) return {};
  const int descriptor = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (descriptor < 0) return {};
  struct flock lock = whole_file(F_WRLCK);
  if (fcntl(descriptor, F_OFD_SETLK, &lock) != 0) {
    close(descriptor);
    return {};
  }
  return InstanceLock(descriptor);
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept : descriptor_(other.descriptor_) {
  other.descriptor_ = -1;
}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) close(descriptor_);
    descriptor_ = other.descriptor_;
    other.descriptor_ = -1;
  }
  return *this;
}

InstanceLock::~InstanceLock() {
  if (descriptor_ >= 0) close(descriptor_);
}

}  // namespace ruvo::launcher
