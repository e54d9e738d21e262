// Which URLs the main window's webview may load.
#pragma once

#include <string_view>

namespace ruvo {

// Pure: decides on the parsed URL, never on its text.
bool is_navigation_allowed(std::string_view url);

}  // namespace ruvo
