// The menu of the windows' own title area: About, the update check and Quit, for desktops that
// show neither application menus nor status-area icons (GNOME as shipped). A flat button at the
// end of the title area opens it while no status area is shown; a right click on the title
// strip always does. Its actions are its own, so a page's application menu never takes them.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <vector>

#include "base/result.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/menu.h"

namespace ruvo::gtk {

class GtkApp;

class TitleAreaMenu {
 public:
  // Main thread. Until `set_items`, the menu holds About and Quit.
  explicit TitleAreaMenu(GtkApp& app);
  ~TitleAreaMenu();
  TitleAreaMenu(const TitleAreaMenu&) = delete;
  TitleAreaMenu& operator=(const TitleAreaMenu&) = delete;

  // About, Quit, separators and items of the application's own; nothing else.
  Result<> set_items(const std::vector<MenuItem>& items);
  // The controls are seen only while the desktop shows no status area.
  void set_status_area_shown(bool shown);

  // A new control for a title area, floating; it follows the status area while it lasts.
  GtkWidget* new_control();
  // Shows the menu at the pointer of `press`, a right-button press on `anchor`.
  void popup_at_pointer(GtkWidget* anchor, const GdkEvent* press);

 private:
  struct WeakWidget;

  void show_about();
  void update_controls();

  static void on_about(GSimpleAction*, GVariant*, gpointer self);
  static void on_quit(GSimpleAction*, GVariant*, gpointer self);
  static void on_own(GSimpleAction*, GVariant* id, gpointer self);

  GtkApp& app_;
  GObjectPtr<GMenu> model_;
  GObjectPtr<GSimpleActionGroup> actions_;
  std::optional<AboutMetadata> about_;
  TopLevelPtr about_panel_;
  std::vector<std::unique_ptr<WeakWidget>> controls_;
  bool status_area_shown_ = false;
};

}  // namespace ruvo::gtk
