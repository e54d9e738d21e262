#include "base/current_executable.h"

#include <string>
#include <system_error>

namespace ruvo {

Result<std::filesystem::path> current_executable() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return failure("cannot find the running executable: " + error.message());
  return path;
}

}  // namespace ruvo
