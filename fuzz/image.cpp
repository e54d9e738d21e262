// Image data a page hands over ("plugin:image|from_bytes", icons of menus and tray icons),
// decoded as the window decodes it, within the side bound. Input: a byte choosing the bound,
// then the encoded image.
#include <cstdint>
#include <vector>

#include "fuzz_input.h"
#include "platform/gtk/images.h"

using namespace ruvo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // Small bounds reach the refusal of large images with small inputs.
  const std::uint32_t max_side = data[0] < 128 ? 1 + data[0] % 64 : max_image_side;
  const std::vector<std::uint8_t> encoded(data + 1, data + size);
  const auto image = gtk::decode_image(encoded, max_side);
  if (!image) return 0;
  fuzz::require(image->well_formed(), "a decoded image holds its pixels");
  fuzz::require(image->width <= max_side && image->height <= max_side,
                "a decoded image is within the bound");
  return 0;
}
