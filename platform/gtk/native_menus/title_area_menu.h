// The menu of a right click on the window's own title area: About and Quit, as the application
// menu labels them. Desktops that show neither application menus nor status-area icons leave
// no other way to them with the mouse.
#pragma once

#include <gtk/gtk.h>

namespace ruvo::gtk {

class GtkApp;

// Main thread. Shows the menu at the pointer of `press`, a right-button press on `anchor`.
void show_title_area_menu(GtkApp& app, GtkWidget* anchor, const GdkEvent* press);

}  // namespace ruvo::gtk
