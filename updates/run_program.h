// Running another program for the installation: pkexec, apt and dpkg as root, or the installer
// of a person's installation.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"

namespace ruvo::updates {

// Where the program's standard output goes: ours, or nowhere; `silenced` sends its standard
// error nowhere too.
enum class OutputTo { ours, nowhere, silenced };

// Starts argv[0] (a full path) with `argv`, without a shell, its input from /dev/null, and
// waits for it; `environment` (NAME=value) is added to ours. Its exit status, or -1 when it could
// not start or did not exit by itself.
int run_program(const std::vector<std::string>& argv, OutputTo output = OutputTo::ours,
                const std::vector<std::string>& environment = {});

// What the program writes on its standard output, when it exits with status 0.
Result<std::string> program_output(const std::vector<std::string>& argv);

}  // namespace ruvo::updates
