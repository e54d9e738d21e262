#include "launcher/become_shell.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "config/bundle_programs.h"

namespace ruvo::launcher {

Result<std::filesystem::path> shell_beside_this_program() {
  std::error_code error;
  const std::filesystem::path launcher = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return failure("cannot find the running launcher: " + error.message());
  return launcher.parent_path() / shell_file_name;
}

Result<> become(const std::filesystem::path& shell, char** argv) {
  // The name the launcher was started by stays the process's name: the desktop and the window
  // system know the program by it.
  execv(shell.c_str(), argv);
  return failure("cannot start " + shell.string() + ": " + std::strerror(errno));
}

}  // namespace ruvo::launcher
