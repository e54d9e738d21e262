// The launcher becoming the shell: the same process (its id, its parent, everything that waits on
// it) runs the shell with the same arguments and environment.
#pragma once

#include <limits.h>

namespace ruvo::launcher {

// Writes into `shell` the shell in the folder of the running launcher, found through the
// kernel's link to the running file: never by PATH or from the current folder. Returns nothing
// on success, otherwise the reason, a constant text.
const char* shell_beside_this_program(char (&shell)[PATH_MAX]);

// Runs `shell` in this process with `argv` (the launcher's own, its name included) and the
// environment as they are. Returns only when that cannot be done, with errno set.
void become(const char* shell, char** argv);

}  // namespace ruvo::launcher
