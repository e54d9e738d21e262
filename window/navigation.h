// Which URLs the main window's webview may load.
#pragma once

#include <string_view>

#include "config/build_settings.h"

namespace ruvo {

// Pure: decides on the parsed URL, never on its text. `service_host` is the host served over
// https; the program uses the one it was built for.
bool is_navigation_allowed(std::string_view url,
                           std::string_view service_host = build::SERVICE_HOST);

}  // namespace ruvo
