/*
 * Judges a package by its opening bytes. The kind is checked first, then one short read is
 * compared with both signatures, and a mismatch becomes a failure text. A match says nothing about
 * the rest of the file.
 */
#include "updates/package_format.h"

#include <fstream>
#include <string>

namespace ruvo::updates {
namespace {

constexpr std::string_view gzip_magic = "\x1f\x8b";
// An ar archive whose first member is debian-binary, as dpkg-deb writes every binary package.
constexpr std::string_view deb_magic = "!<arch>\ndebian-binary";

// A shorter file gives just the bytes it has, and one that cannot be opened gives none, so it is
// reported as the wrong format, not as a read error.
std::string first_bytes(const std::filesystem::path& package, std::size_t count) {
  std::ifstream file(package, std::ios::binary);
  std::string bytes(count, '\0');
  file.read(bytes.data(), static_cast<std::streamsize>(count));
  bytes.resize(static_cast<std::size_t>(file.gcount()));
  return bytes;
}

}  // namespace

Result<> check_installable_kind(std::string_view kind) {
  if (kind == "app" || kind == "deb") return success();
  return failure("this installation (" + std::string(kind) +
                 ") is updated by its package manager, not by the program");
}

Result<> check_package_format(const std::filesystem::path& package, std::string_view kind) {
  if (auto installable = check_installable_kind(kind); !installable) return installable;
  // 21 bytes cover the longer signature; the gzip test needs only the first two of them.
  const std::string bytes = first_bytes(package, deb_magic.size());
  const bool is_deb = bytes == deb_magic;
  const bool is_folder_package = bytes.starts_with(gzip_magic);
  // Only "deb" and "app" get this far.
  if (kind == "deb" && !is_deb) {
    return failure(
        "the update is not a Debian package, and this program was installed from one: the "
        "release must offer its .deb under this installation's key");
  }
  if (kind == "app" && !is_folder_package) {
    return failure(std::string(is_deb ? "the update is a Debian package"
                                      : "the update is not a gzip-compressed tar archive") +
                   ", and this program is installed as a folder of its own: the release must "
                   "offer its folder package under this installation's key");
  }
  return success();
}

}  // namespace ruvo::updates
