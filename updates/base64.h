// Standard base64 (RFC 4648 alphabet, canonical "=" padding, no stray bits), by libsodium.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace ruvo::updates {

Result<std::vector<std::uint8_t>> decode_base64(std::string_view text);
std::string encode_base64(std::string_view bytes);

}  // namespace ruvo::updates
