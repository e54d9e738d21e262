// A decoded image as the platform hands images around: straight RGBA, row by row from the top.
#pragma once

#include <cstdint>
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

}  // namespace ruvo
