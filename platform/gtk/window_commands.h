// The page commands of the platform's own window and webview services and of the window-geometry,
// process and title-bar overlay services, on the GTK backend.
#pragma once

#include "platform/dispatch.h"

namespace ruvo::gtk {

class GtkApp;

void add_window_commands(CommandDispatch& dispatch, GtkApp& app);

}  // namespace ruvo::gtk
