// Decoding the images pages hand over, with GdkPixbuf's own encoders making the data: PNG, JPEG
// and ICO decode to the pixels they hold; an image over the bound is refused without being
// decoded; data that is no image fails with a text.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

// A 44-byte GIF whose screen claims 65534 x 57853 pixels, which the GIF loader would allocate,
// all 15 GB of them, before scaling. Decoded in a child process whose address space is 1 GiB,
// so that a decoder that does take the memory fails there rather than on the test machine.
// (The fuzz target's seed of it shows the allocation: the fuzzer stops at any over 2 GiB.)
TEST(ImageDecoding, a_small_file_claiming_a_huge_size_is_refused_before_its_memory_is_taken) {
  const std::vector<std::uint8_t> gif = {
      'G', 'I', 'F', '8', '9', 'a', 0xfe, 0xff, 0xfd, 0xe1, 0xf0, 0xff, 0xff, 0xff, 0xff, 0xff,
      0xff, 0xff, 0xef, 0x04, 0x00, 0x1b, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x55, 0x54, 0x46, 0x2d,
      0x38, 0x02, 0x00, 0x00, 0x00, 0x02, 0x02, 0x02, 0x84, 0x51, 0x00, 0x3b};
  const std::string expected = "the image is 65534 x 57853 pixels, over the limit of " +
                               std::to_string(max_image_side) + " x " +
                               std::to_string(max_image_side);
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipe_ends[0]);
    const rlimit one_gib{1u << 30, 1u << 30};
    setrlimit(RLIMIT_AS, &one_gib);
    auto image = decode_image(gif, max_image_side);
    const std::string answer = image ? "decoded" : image.error();
    (void)!write(pipe_ends[1], answer.data(), answer.size());
    _exit(0);
  }
  close(pipe_ends[1]);
  std::string answer;
  char buffer[256];
  for (ssize_t got; (got = read(pipe_ends[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, got);
  close(pipe_ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(answer, expected);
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
