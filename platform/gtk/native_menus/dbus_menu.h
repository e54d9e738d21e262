// A menu exported on the session bus as com.canonical.dbusmenu, the form in which a status-area
// host reads a status-area icon's menu and reports what was chosen.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/gtk/dbus_object.h"
#include "platform/gtk/native_menus/screen_menu.h"
#include "platform/menu.h"

namespace ruvo::gtk {

class DBusMenu {
 public:
  // Receives the id of the item of the application's own that the host reports as clicked.
  using Clicked = std::function<void(const std::string& id)>;

  // Main thread. Takes items of the application's own and separators.
  static Result<std::unique_ptr<DBusMenu>> export_menu(GDBusConnection* connection,
                                                       const std::string& path,
                                                       std::vector<MenuItem> items,
                                                       Clicked on_clicked);
  ~DBusMenu();
  DBusMenu(const DBusMenu&) = delete;
  DBusMenu& operator=(const DBusMenu&) = delete;

  // Main thread. Holds `items` from now on and tells the host, which reads the menu again. The
  // menu stays as it was when `items` are refused.
  Result<> replace(std::vector<MenuItem> items);

  // Main thread. Shows the menu itself at the screen point (x, y), for a host that asks for
  // that; a chosen item is reported as the host's click on it would be.
  void show_at(int x, int y);

 private:
  DBusMenu(GDBusConnection* connection, std::string path, std::vector<MenuItem> items,
           Clicked on_clicked);

  // The menu's items are numbered from 1 in order; 0 is the root that holds them.
  bool has_item(int id) const { return id >= 0 && static_cast<std::size_t>(id) <= items_.size(); }
  GVariant* properties(int id, const std::vector<std::string>& wanted) const;
  GVariant* layout(int id, int depth, const std::vector<std::string>& wanted) const;
  // True when the event was for an item that exists.
  bool handle_event(int id, const std::string& event_id);

  // The methods of the protocol, each answering through `invocation`.
  void get_layout(GVariant* parameters, GDBusMethodInvocation* invocation) const;
  void get_group_properties(GVariant* parameters, GDBusMethodInvocation* invocation) const;
  void get_property(GVariant* parameters, GDBusMethodInvocation* invocation) const;
  void event(GVariant* parameters, GDBusMethodInvocation* invocation);
  void event_group(GVariant* parameters, GDBusMethodInvocation* invocation);
  DBusObject::Interface interface();

  GDBusConnection* connection_;  // the exported object keeps it
  std::string path_;
  std::vector<MenuItem> items_;
  // Grows with every new layout, so a host can tell a stale answer from a fresh one.
  guint32 revision_ = 1;
  Clicked on_clicked_;
  std::unique_ptr<DBusObject> exported_;
  ScreenMenu shown_;
};

}  // namespace ruvo::gtk
