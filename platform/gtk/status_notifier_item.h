// An icon in the status area as a StatusNotifierItem (org.kde.StatusNotifierItem) on the
// session bus. The item is exported under a bus name of its own and registered with the
// desktop's org.kde.StatusNotifierWatcher, now or whenever a watcher appears later.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "platform/gtk/dbus_object.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/image.h"
#include "platform/tray.h"

namespace ruvo::gtk {

class StatusNotifierItem {
 public:
  struct Settings {
    std::string id;
    std::string title;
    std::string tooltip;
    Image icon;              // shown at every size hosts ask for, scaled down from this one
    std::string icon_name;   // of the desktop's icon theme, preferred by hosts; empty for none
    std::string menu_path;  // of the item's com.canonical.dbusmenu menu
    bool item_is_menu = false;  // the host opens the menu on a left click too
    bool visible = true;        // a hidden item is passive: hosts leave it out
  };
  // A click as the host reports it.
  using Clicked = std::function<void(const TrayIconEvent& event)>;
  // A host that draws no menu asks for it at a point of the screen. An item without one, or
  // on a display that cannot place a menu there, tells hosts to draw the exported menu.
  using MenuAsked = std::function<void(int x, int y)>;

  // Main thread. Fails only when the item cannot be exported; a missing watcher is waited for.
  static Result<std::unique_ptr<StatusNotifierItem>> export_item(GDBusConnection* connection,
                                                                 Settings settings,
                                                                 Clicked on_click,
                                                                 MenuAsked on_menu_asked = {});
  ~StatusNotifierItem();
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

  const std::string& bus_name() const { return bus_name_; }
  const Settings& settings() const { return settings_; }
  // Main thread. Takes new settings (the id and menu path stay) and tells the host what changed.
  void update(Settings settings);

 private:
  StatusNotifierItem(GDBusConnection* connection, Settings settings, Clicked on_click,
                     MenuAsked on_menu_asked);

  void register_with_watcher();
  GVariant* property(const std::string& name) const;
  const std::vector<Image>& pixmaps() const;

  // The item's methods and properties as the bus asks for them.
  DBusObject::Interface interface();
  static void on_name_acquired(GDBusConnection*, const char* name, gpointer self);
  static void on_watcher_appeared(GDBusConnection*, const char* name, const char* owner,
                                  gpointer self);
  static void on_watcher_vanished(GDBusConnection*, const char* name, gpointer self);

  GObjectPtr<GDBusConnection> connection_;
  Settings settings_;
  // The icon at each size hosts ask for, scaled when a host first reads them: after start-up.
  mutable std::optional<std::vector<Image>> pixmaps_;
  Clicked on_click_;
  MenuAsked on_menu_asked_;
  std::string bus_name_;
  std::unique_ptr<DBusObject> exported_;
  unsigned name_owner_ = 0;
  unsigned watcher_watch_ = 0;
  bool name_acquired_ = false;
  bool watcher_present_ = false;
  // Ends the registration calls still under way when the item goes.
  GObjectPtr<GCancellable> cancellable_;
};

// The pixmap of the protocol: ARGB32, each pixel's four bytes in network byte order.
std::vector<std::uint8_t> argb32_network_order(const Image& image);

}  // namespace ruvo::gtk
