/*
 * Picks the restart path by where the running executable lies: directly in the bundle folder or
 * deeper inside.
 */
#include "updates/restart_target.h"

#include "platform/bundle_programs.h"
#include "updates/info_plist.h"

namespace ruvo::updates {

std::filesystem::path restart_executable(const std::filesystem::path& bundle,
                                         const std::filesystem::path& current_executable) {
  const std::filesystem::path folder = current_executable.parent_path();
  // Compared by path elements, without the disk: "/a/b" does not equal "/a/b/".
  if (folder == bundle) return bundle / launcher_file_name;

  auto name = read_bundle_executable_name(bundle);
  if (!name) return current_executable;
  return bundle / "Contents" / "MacOS" / name.value();
}

}  // namespace ruvo::updates
