// Replacing a file so that a crash at any moment leaves the old content or the new, never a part.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace ruvo {

// Writes `text` to `path` through a temporary file in the same folder, flushed to the disk,
// and a rename over `path`. The file is readable by everyone and writable by its owner.
Result<> write_file_atomically(const std::filesystem::path& path, std::string_view text);

}  // namespace ruvo
