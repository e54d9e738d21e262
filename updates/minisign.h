// Verification of minisign signatures (Ed25519; BLAKE2b-512 for prehashed signatures) over a
// package held in memory. Runs on a worker thread: it reads the whole package.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/result.h"

namespace ruvo::updates {

// `public_key` is the base64 of a minisign public key file, `signature` the base64 of a
// minisign signature file. Succeeds only when every check passed.
Result<> verify_minisign(std::span<const std::uint8_t> package, std::string_view public_key,
                         std::string_view signature);

}  // namespace ruvo::updates
