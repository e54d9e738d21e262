// Decoding the images pages hand over, with GdkPixbuf's own encoders making the data: PNG, JPEG
// and ICO decode to the pixels they hold; an image over the bound is refused without being
// decoded; data that is no image fails with a text.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/gtk/images.h"

namespace ruvo::gtk {
namespace {

// A `width` x `height` image of one opaque colour, encoded as `format`.
std::vector<std::uint8_t> encoded(const char* format, int width, int height) {
  auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(
      gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height));
  gdk_pixbuf_fill(pixbuf.get(), 0x2080c0ff);
  gchar* buffer = nullptr;
  gsize size = 0;
  GErrorPtr error;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, format, error.out(), nullptr))
      << format << ": " << error.message();
  std::vector<std::uint8_t> data(buffer, buffer + size);
  g_free(buffer);
  return data;
}

TEST(ImageDecoding, png_jpeg_and_ico_decode_to_straight_rgba) {
  const struct {
    const char* format;
    int side;
    int tolerance;  // JPEG is lossy
  } cases[] = {{"png", 48, 0}, {"jpeg", 40, 6}, {"ico", 32, 0}};
  for (const auto& [format, side, tolerance] : cases) {
    auto image = decode_image(encoded(format, side, side), max_image_side);
    ASSERT_TRUE(image) << format << ": " << image.error();
    EXPECT_EQ(image.value().width, static_cast<std::uint32_t>(side)) << format;
    EXPECT_EQ(image.value().height, static_cast<std::uint32_t>(side)) << format;
    ASSERT_TRUE(image.value().well_formed()) << format;
    const std::uint8_t expected[] = {0x20, 0x80, 0xc0, 0xff};
    for (int channel = 0; channel < 4; ++channel) {
      EXPECT_NEAR(image.value().rgba[channel], expected[channel], tolerance) << format << channel;
    }
  }
}

TEST(ImageDecoding, an_image_over_the_bound_is_refused) {
  auto image = decode_image(encoded("png", 70, 20), 64);
  ASSERT_FALSE(image);
  EXPECT_EQ(image.error(), "the image is 70 x 20 pixels, over the limit of 64 x 64");
  EXPECT_TRUE(decode_image(encoded("png", 64, 64), 64));
}

TEST(ImageDecoding, data_that_is_no_image_fails_with_a_text) {
  const std::vector<std::vector<std::uint8_t>> cases = {
      {}, {1, 2, 3, 4}, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0}};
  for (const auto& data : cases) {
    auto image = decode_image(data, max_image_side);
    ASSERT_FALSE(image) << data.size();
    EXPECT_TRUE(image.error().starts_with("the image data cannot be decoded: ")) << image.error();
  }
}

}  // namespace
}  // namespace ruvo::gtk
