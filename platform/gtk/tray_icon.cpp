/*
 * Joins a menu and a status-area item into one tray icon on the application's session bus. The
 * menu is exported first, since the item announces its path and its handler opens it. Clicks go to
 * the icon's own handler, while chosen menu items go to the app. If either export fails, the
 * half-built icon is destroyed and the error returned.
 */
#include "platform/gtk/tray_icon.h"

#include "platform/gtk/gtk_app.h"
#include "platform/gtk/status_icon_pixmaps.h"

namespace ruvo::gtk {
namespace {

constexpr const char* menu_path = "/MenuBar";

}  // namespace

Result<std::unique_ptr<GtkTrayIcon>> GtkTrayIcon::create(GtkApp& app, TrayIconSettings settings) {
  GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(app.application()));
  if (!bus) return failure("cannot export the status-area icon: there is no session bus");

  // Without an id of its own, an app with the identifier `sample` gets `sample.tray`. The icon
  // takes a copy here because `id` is moved into the item's settings below.
  std::string id = settings.id ? *settings.id : app.config().identifier + ".tray";
  std::unique_ptr<GtkTrayIcon> icon(new GtkTrayIcon(app, id, std::move(settings.on_tray_event)));
  auto menu = DBusMenu::export_menu(bus, menu_path, std::move(settings.menu),
                                    [&app](const std::string& item) {
                                      app.deliver_menu_event(MenuEvent{item});
                                    });
  if (!menu) return std::move(menu).take_error();
  icon->menu_ = std::move(menu).value();

  // The status area shows the image in its own colours: there is no mask form to ask for.
  StatusNotifierItem::Settings item_settings{
      .id = std::move(id),
      .title = settings.title ? *settings.title : app.config().product_name,
      .tooltip = settings.tooltip.value_or(""),
      .icon = std::move(settings.icon),
      .icon_name = themed_icon_name(settings.icon_name.value_or("")),
      .menu_path = menu_path,
      .item_is_menu = settings.menu_on_left_click,
  };
  // The heap object keeps its address when `icon` is returned, so the handlers may hold it.
  // `item_` is declared last and so destroyed first, before the menu and handler it uses.
  GtkTrayIcon* self = icon.get();
  auto item = StatusNotifierItem::export_item(bus, std::move(item_settings),
                                              [self](const TrayIconEvent& event) {
                                                if (self->on_event_) self->on_event_(*self, event);
                                              },
                                              [self](int x, int y) { self->menu_->show_at(x, y); });
  if (!item) return std::move(item).take_error();
  icon->item_ = std::move(item).value();
  return icon;
}

App& GtkTrayIcon::app() { return app_; }

}  // namespace ruvo::gtk
