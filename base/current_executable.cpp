/*
 * Resolves a process's executable link and, when the file behind it was replaced, strips the
 * kernel's suffix to reach the new one.
 */
#include "base/current_executable.h"

#include <string>
#include <string_view>
#include <system_error>

namespace ruvo {

Result<std::filesystem::path> current_executable() { return executable_of("/proc/self/exe"); }

Result<std::filesystem::path> executable_of(const std::filesystem::path& link) {
  constexpr std::string_view deleted = " (deleted)";
  std::error_code error;
  auto path = std::filesystem::read_symlink(link, error);
  if (error) return failure("cannot find the running executable: " + error.message());
  const std::string text = path.string();
  // The existence test keeps a file whose real name ends in " (deleted)"; otherwise "/opt/app
  // (deleted)" becomes "/opt/app".
  if (text.ends_with(deleted) && !std::filesystem::exists(path, error)) {
    std::filesystem::path replaced = text.substr(0, text.size() - deleted.size());
    if (!std::filesystem::exists(replaced, error)) {
      return failure("the running executable " + replaced.string() + " was deleted");
    }
    return replaced;
  }
  return path;
}

}  // namespace ruvo
