/*
 * Fixes the system and architecture names at compile time, so an unlisted platform stops the
 * build, and joins an identity's parts into manifest keys.
 */
#include "updates/identity.h"

#include <string_view>

#include "config/build_settings.h"

namespace ruvo::updates {
namespace {

constexpr std::string_view target_name() {
#if defined(__APPLE__)
  return "darwin";
#elif defined(__linux__)
  return "linux";
#elif defined(_WIN32)
  return "windows";
#else
#error "unknown operating system"
#endif
}

constexpr std::string_view arch_name() {
#if defined(__x86_64__) || defined(_M_X64)
  return "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  return "aarch64";
#elif defined(__i386__)
  return "i686";
#elif defined(__arm__)
  return "armv7";
#elif defined(__riscv) && __riscv_xlen == 64
  return "riscv64";
#else
#error "unknown architecture"
#endif
}

}  // namespace

Identity host_identity() {
  return {std::string(target_name()), std::string(arch_name()), std::string(build::BUNDLE_KIND)};
}

// For linux, x86_64 and deb this gives "linux-x86_64-deb", then "linux-x86_64". The specific key
// must stay first, since the package choice takes the first match.
std::array<std::string, 2> platform_keys(const Identity& identity) {
  const std::string os_arch = identity.target + "-" + identity.arch;
  return {os_arch + "-" + identity.bundle_type, os_arch};
}

}  // namespace ruvo::updates
