#include "platform/gtk/status_icon_pixmaps.h"

#include <gtk/gtk.h>

#include <algorithm>

#include "platform/gtk/images.h"

namespace ruvo::gtk {

std::vector<Image> status_icon_images(const Image& source) {
  const auto pixbuf = pixbuf_of(source);
  if (!pixbuf) return {};
  const std::uint32_t longer = std::max(source.width, source.height);
  std::vector<Image> images;
  for (const std::uint32_t size : status_icon_sizes) {
    const auto side = [&](std::uint32_t length) {
      return std::max<int>(1, static_cast<int>((length * size + longer / 2) / longer));
    };
    // The hyperbolic filter averages every source pixel that falls in a target pixel, so fine
    // lines survive the reduction instead of breaking up.
    auto scaled = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_scale_simple(
        pixbuf.get(), side(source.width), side(source.height), GDK_INTERP_HYPER));
    if (!scaled) continue;
    if (auto image = image_of_pixbuf(scaled.get(), "the status-area icon")) {
      images.push_back(std::move(image).value());
    }
  }
  return images;
}

std::string themed_icon_name(const std::string& name) {
  // Without a display there is no theme to look in.
  if (name.empty() || !gdk_screen_get_default()) return {};
  return gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), name.c_str()) ? name : "";
}

}  // namespace ruvo::gtk
