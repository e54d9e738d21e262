// The native side of the pages' menus on GTK: a popup over the window's view, and the
// application's menus replaced by a page's menu.
#pragma once

#include "services/page_menus/menu_commands.h"

namespace ruvo::gtk {

class GtkApp;

// `parts` with its popup and placements filled in; activations reach the page of the window
// that showed the menu as "menu-event".
MenuServiceParts menu_service_gtk(GtkApp& app, MenuServiceParts parts);

}  // namespace ruvo::gtk
