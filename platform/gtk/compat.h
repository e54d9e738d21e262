// Differences between the GLib, GTK and WebKitGTK versions that the backend builds against.
#pragma once

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#if !WEBKIT_CHECK_VERSION(2, 40, 0)
#error "WebKitGTK 2.40 or later is needed: script message handlers with reply"
#endif

namespace ruvo::gtk::compat {

#if GLIB_CHECK_VERSION(2, 74, 0)
inline constexpr GApplicationFlags application_flags = G_APPLICATION_DEFAULT_FLAGS;
#else
inline constexpr GApplicationFlags application_flags = G_APPLICATION_FLAGS_NONE;
#endif

}  // namespace ruvo::gtk::compat
