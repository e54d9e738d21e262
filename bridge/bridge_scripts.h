// The bridge's two page scripts, injected into the top frame at document start: one in the
// bridge's isolated script world, which holds the message handler, and one in the page's own
// world, which relays the page's calls to it.
#pragma once

#include <string_view>

namespace ruvo::bridge_scripts {

// Both views end in a NUL, so `data()` is a C string.
std::string_view isolated();
std::string_view page();

}  // namespace ruvo::bridge_scripts
