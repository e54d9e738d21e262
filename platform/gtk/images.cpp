#include "platform/gtk/images.h"

#include <cstring>

#include "platform/gtk/gtk_app.h"

namespace ruvo::gtk {

Result<Image> load_image_file(const std::filesystem::path& path) {
  GErrorPtr error;
  auto loaded = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_file(path.c_str(), error.out()));
  if (!loaded) return failure("cannot load the image " + path.string() + ": " + error.message());
  // Every image leaves here with an alpha channel, 8 bits a sample.
  auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_add_alpha(loaded.get(), FALSE, 0, 0, 0));
  if (!pixbuf || gdk_pixbuf_get_bits_per_sample(pixbuf.get()) != 8 ||
      gdk_pixbuf_get_n_channels(pixbuf.get()) != 4) {
    return failure("cannot convert the image " + path.string() + " to RGBA");
  }
  Image image;
  image.width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(pixbuf.get()));
  image.height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(pixbuf.get()));
  image.rgba.resize(static_cast<std::size_t>(image.width) * image.height * 4);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
  const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf.get());
  const std::size_t row = static_cast<std::size_t>(image.width) * 4;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    std::memcpy(image.rgba.data() + y * row, pixels + static_cast<std::size_t>(y) * stride, row);
  }
  return image;
}

GObjectPtr<GdkPixbuf> pixbuf_of(const Image& image) {
  if (!image.well_formed()) return {};
  GBytes* bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
  auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
      bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
      static_cast<int>(image.height), static_cast<int>(image.width * 4)));
  g_bytes_unref(bytes);
  return pixbuf;
}

// The bundle is the folder that holds the executable; its resources lie beside it.
Result<std::filesystem::path> GtkApp::resource_dir() {
  if (executable_.empty()) return failure("the program's own path is unknown");
  return std::filesystem::path(executable_).parent_path();
}

Result<Image> GtkApp::load_image(const std::filesystem::path& path) {
  return load_image_file(path);
}

}  // namespace ruvo::gtk
