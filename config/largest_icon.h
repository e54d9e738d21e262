// The largest of the bundle's icon images, decoded from icons/128x128@2x.png when the program is
// built: status-area hosts draw the icon at up to 128 px, and a smaller source would blur there.
#pragma once

#include <array>
#include <cstdint>

namespace ruvo::config {

inline constexpr std::uint32_t largest_icon_size = 256;
extern const std::array<std::uint8_t, largest_icon_size * largest_icon_size * 4> largest_icon_rgba;

}  // namespace ruvo::config
