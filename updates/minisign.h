// Verification of minisign signatures (Ed25519; BLAKE2b-512 for prehashed signatures), over a
// package held in memory or over one written to a file while its digest was taken. Runs on a
// worker thread: it reads the whole package.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "base/result.h"

namespace ruvo::updates {

// `public_key` is the base64 of a minisign public key file, `signature` the base64 of a
// minisign signature file. Succeeds only when every check passed.
Result<> verify_minisign(std::span<const std::uint8_t> package, std::string_view public_key,
                         std::string_view signature);

using PackageDigest = std::array<std::uint8_t, 64>;

// The BLAKE2b-512 digest that prehashed signatures sign, taken piece by piece as the package
// arrives, so that it is never read twice.
class PackageHasher {
 public:
  PackageHasher();
  void update(std::span<const std::uint8_t> piece);
  PackageDigest finish();

 private:
  // libsodium's hash state, kept opaque so that this header needs no libsodium.
  alignas(64) std::array<unsigned char, 384> state_;
};

// The same checks over the package in `file`, whose digest `digest` was taken as it was
// written: the prehashed form is checked against the digest; only the legacy form, which signs
// the whole content, reads the file back.
Result<> verify_minisign_file(const std::filesystem::path& file, const PackageDigest& digest,
                              std::string_view public_key, std::string_view signature);

}  // namespace ruvo::updates
