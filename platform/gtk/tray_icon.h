// The backend's status-area icon: a StatusNotifierItem with its menu as com.canonical.dbusmenu.
#pragma once

#include <memory>
#include <string>

#include "platform/gtk/native_menus/dbus_menu.h"
#include "platform/gtk/status_notifier_item.h"
#include "platform/tray.h"

namespace ruvo::gtk {

class GtkApp;

class GtkTrayIcon final : public TrayIcon {
 public:
  // Main thread. Exports the menu and the item on the application's session-bus connection.
  static Result<std::unique_ptr<GtkTrayIcon>> create(GtkApp& app, TrayIconSettings settings);

  const std::string& id() const override { return id_; }
  App& app() override;

 private:
  GtkTrayIcon(GtkApp& app, std::string id, TrayIconEventHandler on_event)
      : app_(app), id_(std::move(id)), on_event_(std::move(on_event)) {}

  GtkApp& app_;
  std::string id_;
  TrayIconEventHandler on_event_;
  std::unique_ptr<DBusMenu> menu_;
  std::unique_ptr<StatusNotifierItem> item_;
};

}  // namespace ruvo::gtk
