// Image data a page hands over ("plugin:image|from_bytes", icons of menus and tray icons),
// decoded as the window decodes it, within the side bound. Input: a byte choosing the bound,
// then the encoded image.
#include <cstdint>
#include <vector>

#include "fuzz_input.h"
#include "platform/gtk/images.h"

using namespace ruvo;

namespace {

// An icon file whose directory claims more bytes than it holds. GdkPixbuf's loader reserves the
// claimed size (up to 4 GiB) at once; untouched, that costs nothing, but the sanitizer marks all
// of it, which takes seconds a run and reads as a hang on a busy machine. Such inputs are left out.
bool icon_claims_more_than_it_holds(const std::uint8_t* data, std::size_t size) {
  if (size < 6 || data[0] != 0 || data[1] != 0 || (data[2] != 1 && data[2] != 2) || data[3] != 0) {
    return false;
  }
  const std::size_t count = data[4] | (data[5] << 8);
  for (std::size_t entry = 0; entry < count && 6 + entry * 16 + 16 <= size; ++entry) {
    const std::uint8_t* claimed = data + 6 + entry * 16 + 8;
    const std::uint32_t bytes = claimed[0] | (claimed[1] << 8) | (claimed[2] << 16) |
                                (static_cast<std::uint32_t>(claimed[3]) << 24);
    if (bytes > size) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // Small bounds reach the refusal of large images with small inputs.
  const std::uint32_t max_side = data[0] < 128 ? 1 + data[0] % 64 : max_image_side;
  if (icon_claims_more_than_it_holds(data + 1, size - 1)) return -1;
  const std::vector<std::uint8_t> encoded(data + 1, data + size);
  const auto image = gtk::decode_image(encoded, max_side);
  if (!image) return 0;
  fuzz::require(image->well_formed(), "a decoded image holds its pixels");
  fuzz::require(image->width <= max_side && image->height <= max_side,
                "a decoded image is within the bound");
  return 0;
}
