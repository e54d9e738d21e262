// A status-area icon's menu drawn by the program itself, for a host that asks the icon to show
// its menu (ContextMenu) instead of drawing the exported one.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/gtk/gobject_ptr.h"
#include "platform/menu.h"

namespace ruvo::gtk {

class ScreenMenu {
 public:
  // Receives the id of the chosen item of the application's own.
  using Chosen = std::function<void(const std::string& id)>;

  // Main thread. Whether the display's coordinates are the screen's, as a menu placed at a
  // point of the screen needs: on X11 only; a Wayland program never learns where its windows are.
  static bool available();

  // Main thread. Shows `items` (own items and separators) with their top left corner at the
  // screen point (x, y), in the display's pixels, replacing the menu shown before.
  void show(const std::vector<MenuItem>& items, int x, int y, Chosen on_chosen);

 private:
  TopLevelPtr menu_;
};

}  // namespace ruvo::gtk
