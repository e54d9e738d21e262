// The window-geometry service on GTK: the store that windows are restored from when they are
// built and saved to at exit, the tracker of every window, and the "window-state" page commands.
#pragma once

#include <nlohmann/json.hpp>

#include "bridge/dispatch.h"

namespace ruvo::gtk {

class GtkApp;

// Keeps the aspects that `settings` name in the user's configuration folder: restores them to
// every window as it is built, saves every window's at exit, and registers
// "plugin:window-state|" filename, save_window_state and restore_state.
void add_window_geometry_service(GtkApp& app, CommandDispatch& dispatch,
                                 const nlohmann::json& settings);

}  // namespace ruvo::gtk
