// The pages' status-area icons on GTK: each a StatusNotifierItem with its menu, on a bus
// connection of its own, so that it has the item's usual object paths beside the
// application's own icon.
#pragma once

#include "services/tray/tray_commands.h"

namespace ruvo::gtk {

class GtkApp;

TrayIconMaker page_tray_icons(GtkApp& app);

}  // namespace ruvo::gtk
