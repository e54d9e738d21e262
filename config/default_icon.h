// The default window icon, decoded from icons/32x32.png when the program is built.
#pragma once

#include <array>
#include <cstdint>

namespace ruvo::config {

inline constexpr std::uint32_t default_icon_size = 32;
extern const std::array<std::uint8_t, default_icon_size * default_icon_size * 4> default_icon_rgba;

}  // namespace ruvo::config
