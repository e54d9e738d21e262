// Images between the platform's straight RGBA and GdkPixbuf.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"
#include "base/glib_ptr.h"
#include "platform/image.h"

namespace ruvo::gtk {

Result<Image> load_image_file(const std::filesystem::path& path);
// Decodes PNG, JPEG, ICO and the other formats GdkPixbuf knows; an image wider or higher than
// `max_side` fails without being decoded.
Result<Image> decode_image(const std::vector<std::uint8_t>& data, std::uint32_t max_side);
GObjectPtr<GdkPixbuf> pixbuf_of(const Image& image);
// `pixbuf` as straight RGBA; `what` names it in the error.
Result<Image> image_of_pixbuf(GdkPixbuf* pixbuf, const std::string& what);

}  // namespace ruvo::gtk
