// The application menu of GtkApplication: shown by a desktop that shows application menus, and
// by the window's header bar as its primary menu. Standard items become the application's
// actions "about", "hide", "hide-others" and "quit" with their shortcuts; About opens a
// GtkAboutDialog.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/menu.h"

namespace ruvo::gtk {

class GtkApp;

class AppMenu {
 public:
  // Receives the id of an activated item of the application's own.
  using OwnItemHandler = std::function<void(const std::string& id)>;

  // Main thread. Replaces the application's menus with `menu`; items of the application's own
  // go to `on_own_item`, or else to the application's menu-event handler.
  static Result<std::unique_ptr<AppMenu>> install(GtkApp& app, MenuBar menu,
                                                  OwnItemHandler on_own_item = {});
  ~AppMenu();
  AppMenu(const AppMenu&) = delete;
  AppMenu& operator=(const AppMenu&) = delete;

 private:
  AppMenu(GtkApp& app, OwnItemHandler on_own_item)
      : app_(app), on_own_item_(std::move(on_own_item)) {}

  Result<GObjectPtr<GMenu>> build_submenu(const Submenu& submenu);
  Result<GObjectPtr<GMenuItem>> build_item(const MenuItem& item, bool enabled);
  // The application's action for an item; kept while this menu is installed.
  void add_action(const std::string& name, void (*on_activate)(GSimpleAction*, GVariant*, gpointer),
                  gpointer data, bool enabled = true);
  void show_about();
  void hide_windows();

  static void on_about(GSimpleAction*, GVariant*, gpointer self);
  static void on_hide(GSimpleAction*, GVariant*, gpointer self);
  static void on_nothing(GSimpleAction*, GVariant*, gpointer);
  static void on_quit(GSimpleAction*, GVariant*, gpointer self);
  static void on_window_added(GtkApplication*, GtkWindow* window, gpointer);

  struct OwnItem {
    AppMenu* menu;
    std::string id;
  };

  GtkApp& app_;
  OwnItemHandler on_own_item_;
  std::optional<AboutMetadata> about_;
  TopLevelPtr about_dialog_;  // while shown: closing it destroys it
  std::vector<GObjectPtr<GSimpleAction>> actions_;
  std::vector<std::unique_ptr<OwnItem>> own_items_;
  gulong window_added_handler_ = 0;
};

// The labels of the standard About and Quit items, built from the application's name.
std::string about_label(const GtkApp& app);
std::string quit_label(const GtkApp& app);

// Converts "Primary+Alt+H" into GTK's "<Primary><Alt>h".
Result<std::string> gtk_accelerator(const std::string& accelerator);

}  // namespace ruvo::gtk
