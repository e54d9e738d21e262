// The lock that the application's running instance holds on a file in the user's runtime folder,
// $XDG_RUNTIME_DIR/<identifier>.lock. A start reads it with one system call: when it is free, no
// instance runs, and the launcher becomes the shell at once instead of loading GIO to ask the
// session bus. It is a hint only: the bus decides, and a shell that finds an instance on the bus
// hands its start over itself.
//
// The C library alone, since the launcher links it.
#pragma once

#include <utility>

#include "base/unique_fd.h"

namespace ruvo {

// Whether an instance of `identifier` may be running: false only when the lock's file is missing
// or nobody holds its lock. A folder or file that cannot be read says "maybe".
bool instance_may_run(const char* identifier);

// The running instance's hold on the lock, for as long as it lives; released with the process,
// and never inherited by the programs that it starts.
class InstanceLock {
 public:
  InstanceLock() = default;

  // Takes the lock, or holds nothing when another process has it or the runtime folder cannot
  // be used: the single instance still works through the bus, only a little slower to start.
  static InstanceLock take(const char* identifier);

  bool held() const { return static_cast<bool>(descriptor_); }

 private:
  explicit InstanceLock(UniqueFd descriptor) : descriptor_(std::move(descriptor)) {}

  UniqueFd descriptor_;
};

}  // namespace ruvo
