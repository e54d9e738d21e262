// The "window" service on GTK: queries about the application's windows and monitors, and the
// maximize toggle of a window's drag regions.
#pragma once

#include "bridge/dispatch.h"

namespace ruvo::gtk {

class GtkApp;

void add_window_commands(CommandDispatch& dispatch, GtkApp& app);

}  // namespace ruvo::gtk
