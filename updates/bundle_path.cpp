/*
 * Follows the path upwards from the executable's folder and asks the file system about each folder
 * on the way, so that a path it returns was a directory when checked.
 */
#include "updates/bundle_path.h"

#include <string>
#include <system_error>

#include "updates/update_texts.h"

namespace ruvo::updates {

Result<std::filesystem::path> installed_bundle_path(const std::filesystem::path& executable) {
  const auto extract_path_failure = [] { return failure(std::string(no_extract_path_text)); };
  std::filesystem::path directory = executable.parent_path();
  std::error_code error;
  if (directory.empty() || !std::filesystem::is_directory(directory, error)) {
    return extract_path_failure();
  }
  if (directory.string().find("Contents/MacOS") == std::string::npos) return directory;

  // The executable sits in <bundle>.app/Contents/MacOS/.
  for (int level = 0; level < 2; ++level) {
    // The root folder is its own parent, so without this test the climb would stay there and
    // succeed. A relative Contents/MacOS fails later, when its second parent is empty.
    if (!directory.has_relative_path()) return extract_path_failure();
    directory = directory.parent_path();
    if (directory.empty() || !std::filesystem::is_directory(directory, error)) {
      return extract_path_failure();
    }
  }
  return directory;
}

}  // namespace ruvo::updates
