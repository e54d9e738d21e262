#include "launcher/become_shell.h"

#include <string.h>  // memrchr, a GNU extension
#include <unistd.h>

#include <cstring>

#include "platform/bundle_programs.h"

namespace ruvo::launcher {

const char* shell_beside_this_program(char (&shell)[PATH_MAX]) {
  const ssize_t length = readlink("/proc/self/exe", shell, sizeof shell);
  if (length <= 0 || length >= static_cast<ssize_t>(sizeof shell)) {
    return "cannot find the running executable";
  }
  const char* slash = static_cast<const char*>(memrchr(shell, '/', length));
  if (!slash) return "cannot find the running executable";
  const std::size_t folder = slash + 1 - shell;
  if (folder + shell_file_name.size() + 1 > sizeof shell) return "the program's folder is too long";
  std::memcpy(shell + folder, shell_file_name.data(), shell_file_name.size());
  shell[folder + shell_file_name.size()] = '\0';
  return nullptr;
}

void become(const char* shell, char** argv) {
  // The name the launcher was started by stays the process's name: the desktop and the window
  // system know the program by it.
  execv(shell, argv);
}

}  // namespace ruvo::launcher
