// Running another program for the installation: pkexec, or dpkg as root.
#pragma once

#include <string>
#include <vector>

namespace ruvo::updates {

// Starts argv[0] (a full path) with `argv`, without a shell, its input from /dev/null, and
// waits for it. Its exit status, or -1 when it could not start or did not exit by itself.
int run_program(const std::vector<std::string>& argv);

}  // namespace ruvo::updates
