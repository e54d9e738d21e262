// The running program's own executable, as the kernel names it.
#pragma once

#include <filesystem>

#include "base/result.h"

namespace ruvo {

Result<std::filesystem::path> current_executable();

// The executable that the link `/proc/<pid>/exe` names. Once the program's file has been
// replaced (by an update, apt or a new installation), the kernel names the old, deleted file
// with " (deleted)" after it: the file now at that path, the program's replacement, is given.
Result<std::filesystem::path> executable_of(const std::filesystem::path& link);

}  // namespace ruvo
