#include "updates/deb_lock.h"

#include <fcntl.h>

#include <chrono>
#include <iostream>
#include <optional>
#include <thread>

#include "base/unique_fd.h"

namespace ruvo::updates {
namespace fs = std::filesystem;
namespace {

// The locks apt takes (in this order) before it changes anything: the front end's, which
// a front end holds for its whole run, dpkg's own, and those of the package lists and archives,
// which apt's daily downloads hold alone.
const char* const lock_files[] = {"var/lib/dpkg/lock-frontend", "var/lib/dpkg/lock",
                                  "var/lib/apt/lists/lock", "var/cache/apt/archives/lock"};

// dpkg and apt lock the whole file with fcntl; F_GETLK names the holder without taking it.
std::optional<pid_t> holder_of(const fs::path& file) {
  const UniqueFd descriptor(open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!descriptor) return std::nullopt;  // a lock file nobody made is held by nobody
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (fcntl(descriptor.get(), F_GETLK, &lock) != 0 || lock.l_type == F_UNLCK) return std::nullopt;
  return lock.l_pid;
}

// The process that holds one of the system's package manager locks, if any.
std::optional<pid_t> package_lock_holder(const DebSystem& system) {
  for (const char* file : lock_files) {
    if (auto holder = holder_of(system.root / file)) return holder;
  }
  return std::nullopt;
}

}  // namespace

Result<> wait_for_package_manager(const DebSystem& system) {
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + system.lock_timeout;
  std::optional<pid_t> told;
  for (auto holder = package_lock_holder(system); holder; holder = package_lock_holder(system)) {
    if (holder != told) {
      std::cerr << "[updater] waiting for another package manager (process " << *holder
                << ") to finish\n";
      told = holder;
    }
    if (clock::now() >= deadline) {
      return failure("another package manager (process " + std::to_string(*holder) +
                     ") kept the package database busy for more than " +
                     std::to_string(system.lock_timeout.count()) + " s");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  return success();
}

}  // namespace ruvo::updates
