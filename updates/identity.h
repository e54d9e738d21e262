// Who asks the release server: operating system, architecture and bundle kind. They fill the
// manifest URL's placeholders and name the platform entries of a static manifest.
#pragma once

#include <array>
#include <string>

namespace ruvo::updates {

struct Identity {
  std::string target;       // "linux", "darwin", ...
  std::string arch;         // "x86_64", "aarch64", ...
  std::string bundle_type;  // "deb", "app", ...
};

// This build: the running system, the CPU it was built for and the BUNDLE_KIND setting.
Identity host_identity();

// Platform keys in the order they are tried: "<target>-<arch>-<bundle_type>", "<target>-<arch>".
std::array<std::string, 2> platform_keys(const Identity& identity);

}  // namespace ruvo::updates
