// Running another program for the installation: pkexec, dpkg as root, or the installer of a
// person's installation.
#pragma once

#include <string>
#include <vector>

namespace ruvo::updates {

// Where the program's standard output goes: ours, or nowhere.
enum class OutputTo { ours, nowhere };

// Starts argv[0] (a full path) with `argv`, without a shell, its input from /dev/null, and
// waits for it. Its exit status, or -1 when it could not start or did not exit by itself.
int run_program(const std::vector<std::string>& argv, OutputTo output = OutputTo::ours);

}  // namespace ruvo::updates
