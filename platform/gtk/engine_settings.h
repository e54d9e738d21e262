// The web engine's settings for a window that shows one trusted service.
#pragma once

#include <webkit2/webkit2.h>

namespace ruvo::gtk {

void apply_engine_settings(WebKitWebView* view);

}  // namespace ruvo::gtk
