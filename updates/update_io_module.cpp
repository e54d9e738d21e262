// The entry of the update module, ruvo_update_io.so: everything else in it is hidden, so that the
// module's calls stay within it whatever the program that loads it defines.
#include "updates/update_io.h"

namespace ruvo::updates {
namespace {

const UpdateIo functions{
    update_io_interface_version,
    &http_get,
    [](PackageHasher& hasher) { hasher = PackageHasher(); },
    [](PackageHasher& hasher, std::span<const std::uint8_t> piece) { hasher.update(piece); },
    [](PackageHasher& hasher) { return hasher.finish(); },
    &verify_minisign_file,
    &extract_package,
};

}  // namespace
}  // namespace ruvo::updates

extern "C" __attribute__((visibility("default"))) const ruvo::updates::UpdateIo* ruvo_update_io() {
  return &ruvo::updates::functions;
}
