// A menu exported on the session bus as com.canonical.dbusmenu, the form in which a status-area
// host reads a status-area icon's menu and reports what was chosen.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gtk/gobject_ptr.h"
#include "platform/menu.h"
#include "platform/result.h"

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

 private:
  DBusMenu(GDBusConnection* connection, std::vector<MenuItem> items, Clicked on_clicked);

  // The menu's items are numbered from 1 in order; 0 is the root that holds them.
  bool has_item(int id) const { return id >= 0 && static_cast<std::size_t>(id) <= items_.size(); }
  GVariant* properties(int id, const std::vector<std::string>& wanted) const;
  GVariant* layout(int id, int depth, const std::vector<std::string>& wanted) const;
  // True when the event was for an item that exists.
  bool event(int id, const std::string& event_id);

  static void on_method_call(GDBusConnection*, const char* sender, const char* path,
                             const char* interface, const char* method, GVariant* parameters,
                             GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_get_property(GDBusConnection*, const char* sender, const char* path,
                                   const char* interface, const char* property, GError** error,
                                   gpointer self);

  GObjectPtr<GDBusConnection> connection_;
  std::vector<MenuItem> items_;
  Clicked on_clicked_;
  unsigned registration_ = 0;
};

}  // namespace ruvo::gtk
