// The window-geometry service on GTK: the store the application restores windows from and saves
// them to, and the "window-state" page commands over it.
#pragma once

#include <nlohmann/json.hpp>

#include "bridge/dispatch.h"

namespace ruvo::gtk {

class GtkApp;

// Gives `app` the store of the aspects that `settings` name, in the user's configuration
// folder, and registers "plugin:window-state|" filename, save_window_state and restore_state.
void add_window_geometry_service(GtkApp& app, CommandDispatch& dispatch,
                                 const nlohmann::json& settings);

}  // namespace ruvo::gtk
