// The update client's work that needs libcurl, OpenSSL, libsodium and libarchive: HTTPS
// transfers, signature checks and unpacking. Those libraries would cost every start of the shell
// (the dynamic loader's work and the pages it touches) for an update check that comes every few
// hours, so the shell loads them only then, as a module in its bundle folder
// (update_io_loader.h). Tests and tools link the same code directly (ruvo_update_io).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "updates/http_client.h"
#include "updates/minisign.h"
#include "updates/package_extract.h"

namespace ruvo::updates {

// The module's functions, in the shape of the declarations they stand for.
struct UpdateIo {
  int interface_version;
  Result<HttpStatus> (*http_get)(const HttpRequest& request, const BodyChunk& on_body);
  void (*start_hash)(PackageHasher& hasher);
  void (*hash)(PackageHasher& hasher, std::span<const std::uint8_t> piece);
  PackageDigest (*finish_hash)(PackageHasher& hasher);
  Result<> (*verify_minisign_file)(const std::filesystem::path& file, const PackageDigest& digest,
                                   std::string_view public_key, std::string_view signature);
  Result<> (*extract_package)(const std::filesystem::path& package,
                              const std::filesystem::path& destination,
                              const EntryWritten& entry_written);
};

// Changes whenever UpdateIo or a type it passes changes; the loader takes no other module.
inline constexpr int update_io_interface_version = 2;
// Below the executable's folder. Not beside the executable: a shared object in the program's
// folder would make the Debian package run ldconfig when it is installed and removed.
inline constexpr std::string_view update_io_module_path = "lib/ruvo_update_io.so";
// The module's one exported function, extern "C": const UpdateIo* ruvo_update_io().
inline constexpr const char* update_io_entry_name = "ruvo_update_io";

}  // namespace ruvo::updates
