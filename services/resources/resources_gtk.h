// The resource tables of the GTK backend's windows.
#pragma once

#include "services/resources/resources_commands.h"

namespace ruvo::gtk {

class GtkApp;

// The table of the window that made a call.
ResourceTableOf window_resources(GtkApp& app);

}  // namespace ruvo::gtk
