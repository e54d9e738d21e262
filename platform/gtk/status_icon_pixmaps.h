// An icon as status-area hosts draw it: at the usual panel sizes and their doubles for scaled
// screens, each scaled down from one source, so that no host has to stretch a small image.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/image.h"

namespace ruvo::gtk {

inline constexpr std::array<std::uint32_t, 9> status_icon_sizes = {16, 22, 24, 32, 44,
                                                                  48, 64, 96, 128};

// `source` at each of `status_icon_sizes`, its longer side that size and its shape kept; empty
// for an image that is not well formed.
std::vector<Image> status_icon_images(const Image& source);

// `name` when the desktop's icon theme has an icon of that name, else empty. Main thread.
std::string themed_icon_name(const std::string& name);

}  // namespace ruvo::gtk
