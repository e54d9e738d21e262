// The web engine's settings for a window that shows one trusted service.
#pragma once

#include <webkit2/webkit2.h>

namespace ruvo::gtk {

// Draws with acceleration only where OpenGL would run on a graphics device, unless the person
// asked otherwise through WEBKIT_DISABLE_COMPOSITING_MODE or WEBKIT_FORCE_COMPOSITING_MODE.
void apply_engine_settings(WebKitWebView* view);

}  // namespace ruvo::gtk
