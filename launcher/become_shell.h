// The launcher becoming the shell: the same process (its id, its parent, everything that waits on
// it) runs the shell with the same arguments and environment.
#pragma once

#include <filesystem>

#include "base/result.h"

namespace ruvo::launcher {

// The shell in the folder of the running launcher, found through the kernel's link to the
// running file: never by PATH or from the current folder.
Result<std::filesystem::path> shell_beside_this_program();

// Runs `shell` in this process with `argv` (the launcher's own, its name included) and the
// environment as they are. Returns only when that cannot be done, with the reason.
Result<> become(const std::filesystem::path& shell, char** argv);

}  // namespace ruvo::launcher
