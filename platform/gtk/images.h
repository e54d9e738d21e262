// Images between the platform's straight RGBA and GdkPixbuf.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <filesystem>

#include "base/result.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/image.h"

namespace ruvo::gtk {

Result<Image> load_image_file(const std::filesystem::path& path);
GObjectPtr<GdkPixbuf> pixbuf_of(const Image& image);

}  // namespace ruvo::gtk
