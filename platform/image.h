// A decoded image as the platform hands images around: straight RGBA, row by row from the top.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ruvo {

struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // 4 bytes a pixel, not premultiplied

  bool well_formed() const {
    return width > 0 && height > 0 &&
           rgba.size() == static_cast<std::size_t>(width) * height * 4;
  }
};

// The largest image the program decodes from outside data: 64 MiB of RGBA.
inline constexpr std::uint32_t max_image_side = 4096;
inline constexpr std::size_t max_image_data_bytes = std::size_t{64} << 20;

inline std::string image_too_large_text(long width, long height, std::uint32_t max_side) {
  return "the image is " + std::to_string(width) + " x " + std::to_string(height) +
         " pixels, over the limit of " + std::to_string(max_side) + " x " +
         std::to_string(max_side);
}

}  // namespace ruvo
