#include "platform/gtk/images.h"

#include <cstring>
#include <string>


namespace ruvo::gtk {

namespace {

struct DeclaredSize {
  std::uint32_t max_side;
  int width = 0;
  int height = 0;
};

// Told the size before any pixel is decoded: an image over the bound is asked for at 0 x 0,
// which every loader takes as "stop here". A smaller size is not enough: the GIF loader
// allocates the frames at the size the file claims and scales afterwards, so a 44-byte file
// could claim 15 GB.
void on_size_prepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  auto* declared = static_cast<DeclaredSize*>(data);
  declared->width = width;
  declared->height = height;
  if (static_cast<std::uint32_t>(width) > declared->max_side ||
      static_cast<std::uint32_t>(height) > declared->max_side) {
    gdk_pixbuf_loader_set_size(loader, 0, 0);
  }
}

}  // namespace

// Every image leaves here with an alpha channel, 8 bits a sample.
Result<Image> image_of_pixbuf(GdkPixbuf* decoded, const std::string& what) {
  // Gives a new pixbuf even when alpha is already present, so `decoded` stays the caller's.
  auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0));
  if (!pixbuf || gdk_pixbuf_get_bits_per_sample(pixbuf.get()) != 8 ||
      gdk_pixbuf_get_n_channels(pixbuf.get()) != 4) {
    return failure("cannot convert " + what + " to RGBA");
  }
  Image image;
  image.width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(pixbuf.get()));
  image.height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(pixbuf.get()));
  image.rgba.resize(static_cast<std::size_t>(image.width) * image.height * 4);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
  const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf.get());
  const std::size_t row = static_cast<std::size_t>(image.width) * 4;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    // Rows in the pixbuf may be padded, so source and target advance differently: at width 5 a row
    // is 20 bytes, and row 2 goes to offset 40 but is read from 2 * stride.
    std::memcpy(image.rgba.data() + y * row, pixels + static_cast<std::size_t>(y) * stride, row);
  }
  return image;
}

Result<Image> load_image_file(const std::filesystem::path& path) {
  GErrorPtr error;
  auto loaded = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_file(path.c_str(), error.out()));
  if (!loaded) return failure("cannot load the image " + path.string() + ": " + error.message());
  return image_of_pixbuf(loaded.get(), "the image " + path.string());
}

Result<Image> decode_image(const std::vector<std::uint8_t>& data, std::uint32_t max_side) {
  if (data.empty()) return failure("the image data cannot be decoded: there is none");
  auto loader = GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
  DeclaredSize declared{max_side};
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(on_size_prepared), &declared);
  GErrorPtr error;
  const bool written = gdk_pixbuf_loader_write(loader.get(), data.data(), data.size(), error.out());
  // Closed on every path: a loader left open complains when it is freed.
  GErrorPtr close_error;
  const bool closed = gdk_pixbuf_loader_close(loader.get(), close_error.out());
  // Refused before the loader's own failure, which the refusal causes.
  if (static_cast<std::uint32_t>(declared.width) > max_side ||
      static_cast<std::uint32_t>(declared.height) > max_side) {
    return failure(image_too_large_text(declared.width, declared.height, max_side));
  }
  if (!written || !closed) {
    return failure(std::string("the image data cannot be decoded: ") +
                   (!written ? error.message() : close_error.message()));
  }
  GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!decoded) return failure("the image data cannot be decoded: no image in it");
  return image_of_pixbuf(decoded, "the image data");
}

GObjectPtr<GdkPixbuf> pixbuf_of(const Image& image) {
  if (!image.well_formed()) return {};
  // Copies the pixels, so the pixbuf may outlive `image`; it also keeps its own reference to the
  // bytes, which allows the unref below.
  GBytes* bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
  auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
      bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
      static_cast<int>(image.height), static_cast<int>(image.width * 4)));
  g_bytes_unref(bytes);
  return pixbuf;
}

}  // namespace ruvo::gtk
