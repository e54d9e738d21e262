// The application's own website data: cookies, storage, IndexedDB, service workers and caches
// kept across restarts in folders named after the application's identifier, shared with no
// other program that uses WebKitGTK.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "platform/gtk/gobject_ptr.h"

namespace ruvo::gtk {

// $XDG_DATA_HOME/<identifier> and $XDG_CACHE_HOME/<identifier>.
std::string app_data_dir(const std::string& identifier);
std::string app_cache_dir(const std::string& identifier);

// The web context of every window: its data lives in the application's folders, with cookies
// stored in SQLite so that those with an expiry outlive the program (session cookies still end
// with it). One per process, since two contexts must never share the folders.
GObjectPtr<WebKitWebContext> app_web_context(const std::string& identifier);

}  // namespace ruvo::gtk
