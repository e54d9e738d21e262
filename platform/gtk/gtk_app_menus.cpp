// The application's menus and its status-area icon.
#include "platform/gtk/gtk_app.h"
#include "platform/gtk/native_menus/app_menu.h"
#include "platform/gtk/native_menus/title_area_menu.h"
#include "platform/gtk/status_area_watch.h"
#include "platform/gtk/tray_icon.h"

namespace ruvo::gtk {

Result<> GtkApp::set_menu(MenuBar menu) {
  RUVO_TRY_VALUE(installed, AppMenu::install(*this, menu));
  // Kept to come back to when a page's menu that replaced it goes.
  own_menu_ = std::move(menu);
  app_menu_ = std::move(installed);
  return success();
}

Result<> GtkApp::show_menu_bar(MenuBar menu, AppMenu::OwnItemHandler on_item) {
  RUVO_TRY_VALUE(installed, AppMenu::install(*this, std::move(menu), std::move(on_item)));
  // The menu it replaces takes away only those of its actions that are still its own.
  app_menu_ = std::move(installed);
  return success();
}

void GtkApp::show_own_menu() {
  app_menu_.reset();
  if (!own_menu_) return;
  auto installed = AppMenu::install(*this, *own_menu_);
  if (installed) app_menu_ = std::move(installed).value();
}

Result<TrayIcon*> GtkApp::add_tray_icon(TrayIconSettings settings) {
  // The item's bus name and object path are one per process.
  if (tray_icon_) return failure("the application already has a status-area icon");
  MenuEventHandler on_menu_event = std::move(settings.on_menu_event);
  RUVO_TRY_VALUE(icon, GtkTrayIcon::create(*this, std::move(settings)));
  tray_icon_ = std::move(icon);
  on_menu_event_ = std::move(on_menu_event);
  return tray_icon_.get();
}

bool GtkApp::status_area_shown() const {
  return status_area_ && status_area_->host_registered();
}

TitleAreaMenu& GtkApp::title_area_menu() {
  if (!title_area_menu_) title_area_menu_ = std::make_unique<TitleAreaMenu>(*this);
  return *title_area_menu_;
}

Result<> GtkApp::set_title_area_menu(std::vector<MenuItem> items) {
  return title_area_menu().set_items(items);
}

void GtkApp::notify(const std::string& id, const std::string& title, const std::string& body) {
  auto notification = GObjectPtr<GNotification>::adopt(g_notification_new(title.c_str()));
  g_notification_set_body(notification.get(), body.c_str());
  // A click on it activates the application, which brings the window forward.
  g_application_send_notification(G_APPLICATION(application_.get()), id.c_str(),
                                  notification.get());
}

void GtkApp::deliver_menu_event(const MenuEvent& event) {
  if (on_menu_event_) on_menu_event_(shared_from_this(), event);
}

}  // namespace ruvo::gtk
