// The URL opener on GTK: URLs and folders go to the desktop's own handlers; items are shown by
// the file manager over the session bus (org.freedesktop.FileManager1), or their folder opened.
#pragma once

#include <nlohmann/json.hpp>

#include "bridge/dispatch.h"

namespace ruvo::gtk {

class GtkApp;

// Registers the opener's page commands and, when `settings` has "open_links_on_click", adds
// the script that opens links on click to every page. The opener takes the links of the schemes
// every build opens and of those in "extra_link_schemes".
void add_opener_service(GtkApp& app, CommandDispatch& dispatch, const nlohmann::json& settings);

// Starts the program registered for `url`'s scheme with it, detached; fails when there is none.
Result<> open_with_registered_handler(const std::string& url);

}  // namespace ruvo::gtk
