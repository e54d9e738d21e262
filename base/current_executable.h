// The running program's own executable, as the kernel names it.
#pragma once

#include <filesystem>

#include "base/result.h"

namespace ruvo {

Result<std::filesystem::path> current_executable();

}  // namespace ruvo
