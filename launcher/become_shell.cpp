#include "launcher/become_shell.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "base/current_executable.h"
#include "config/bundle_programs.h"

namespace ruvo::launcher {

Result<std::filesystem::path> shell_beside_this_program() {
  auto launcher = current_executable();
  if (!launcher) return std::move(launcher).take_error();
  return launcher.value().parent_path() / shell_file_name;
}

Result<> become(const std::filesystem::path& shell, char** argv) {
  // The name the launcher was started by stays the process's name: the desktop and the window
  // system know the program by it.
  execv(shell.c_str(), argv);
  return failure("cannot start " + shell.string() + ": " + std::strerror(errno));
}

}  // namespace ruvo::launcher
