#include "services/tray/tray_gtk.h"

#include "platform/gtk/native_menus/dbus_menu.h"
#include "platform/gtk/gtk_app.h"
#include "platform/gtk/status_notifier_item.h"
#include "services/page_menus/menu_commands.h"

namespace ruvo::gtk {
namespace {

constexpr const char* menu_path = "/MenuBar";

const char* button_name(MouseButton button) {
  switch (button) {
    case MouseButton::left: return "left";
    case MouseButton::right: return "right";
    case MouseButton::middle: return "middle";
  }
  return "left";
}

Result<GObjectPtr<GDBusConnection>> session_bus_connection() {
  GErrorPtr error;
  GCharPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
  if (!address.get()) return failure(std::string("there is no session bus: ") + error.message());
  auto connection = GObjectPtr<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(
      address.get(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, error.out()));
  if (!connection) return failure(std::string("cannot reach the session bus: ") + error.message());
  return connection;
}

Image application_icon(const GtkApp& app) {
  if (!app.config().default_window_icon) return {};
  return image_of(*app.config().default_window_icon);
}

class GtkPageTrayIcon final : public PageTrayIcon {
 public:
  static Result<std::shared_ptr<PageTrayIcon>> make(GtkApp& app, const std::string& window_label,
                                                    PageTraySettings settings);
  ~GtkPageTrayIcon() override;

  Result<> change(PageTraySettings settings) override;

 private:
  GtkPageTrayIcon(GtkApp& app, std::string window_label, PageTraySettings settings,
                  GObjectPtr<GDBusConnection> connection)
      : PageTrayIcon(std::move(settings)), app_(app), window_label_(std::move(window_label)),
        connection_(std::move(connection)) {}

  StatusNotifierItem::Settings item_settings(const PageTraySettings& settings) const;
  Result<std::unique_ptr<DBusMenu>> export_menu(const PageMenu* menu);
  void clicked(const TrayIconEvent& event);
  void chosen(const std::string& index);

  GtkApp& app_;
  std::string window_label_;
  GObjectPtr<GDBusConnection> connection_;
  std::vector<std::weak_ptr<PageMenu>> menu_items_;  // by the number the exported menu carries
  std::unique_ptr<DBusMenu> menu_;
  std::unique_ptr<StatusNotifierItem> item_;
};

Result<std::shared_ptr<PageTrayIcon>> GtkPageTrayIcon::make(GtkApp& app,
                                                           const std::string& window_label,
                                                           PageTraySettings settings) {
  RUVO_TRY_VALUE(connection, session_bus_connection());
  std::shared_ptr<GtkPageTrayIcon> icon(
      new GtkPageTrayIcon(app, window_label, std::move(settings), std::move(connection)));
  RUVO_TRY_VALUE(menu, icon->export_menu(icon->settings_.menu.get()));
  icon->menu_ = std::move(menu);
  GtkPageTrayIcon* self = icon.get();
  auto item = StatusNotifierItem::export_item(
      icon->connection_.get(), icon->item_settings(icon->settings_),
      [self](const TrayIconEvent& event) { self->clicked(event); },
      [self](int x, int y) {
        if (self->menu_) self->menu_->show_at(x, y);
      });
  if (!item) return std::move(item).take_error();
  icon->item_ = std::move(item).value();
  return std::shared_ptr<PageTrayIcon>(std::move(icon));
}

GtkPageTrayIcon::~GtkPageTrayIcon() {
  item_.reset();
  menu_.reset();
  // The host sees the item's name go with the connection.
  g_dbus_connection_close(connection_.get(), nullptr, nullptr, nullptr);
}

StatusNotifierItem::Settings GtkPageTrayIcon::item_settings(const PageTraySettings& settings) const {
  return {
      .id = settings.id,
      .title = settings.title.value_or(app_.config().product_name),
      .tooltip = settings.tooltip.value_or(""),
      .icon = settings.icon ? *settings.icon : application_icon(app_),
      .menu_path = menu_path,
      .item_is_menu = settings.menu_on_left_click,
      .visible = settings.visible,
  };
}

// The status area's menus are one level deep here: a submenu is refused.
Result<std::unique_ptr<DBusMenu>> GtkPageTrayIcon::export_menu(const PageMenu* menu) {
  std::vector<MenuItem> items;
  std::vector<std::weak_ptr<PageMenu>> chosen_items;
  for (const auto& item : menu ? menu->items : std::vector<std::shared_ptr<PageMenu>>{}) {
    if (item->type == PageMenuKind::submenu) {
      return failure("a tray icon's menu takes no submenus");
    }
    if (item->type == PageMenuKind::separator) {
      items.push_back(MenuItem::separator());
      continue;
    }
    items.push_back(MenuItem::own(std::to_string(chosen_items.size()), item->text, item->enabled));
    chosen_items.push_back(item);
  }
  // The exported menu goes first: its path is taken until then.
  menu_.reset();
  auto exported = DBusMenu::export_menu(connection_.get(), menu_path, std::move(items),
                                        [this](const std::string& index) { chosen(index); });
  if (exported) menu_items_ = std::move(chosen_items);
  return exported;
}

void GtkPageTrayIcon::clicked(const TrayIconEvent& event) {
  app_.emit_to(window_label_, tray_icon_event_name,
               {{"id", settings_.id}, {"kind", "click"}, {"button", button_name(event.button)},
                {"state", event.state == MouseButtonState::pressed ? "pressed" : "released"}});
}

void GtkPageTrayIcon::chosen(const std::string& index) {
  const auto item = menu_items_.at(std::stoul(index)).lock();
  if (!item) return;
  if (item->type == PageMenuKind::check) item->checked = !item->checked;
  app_.emit_to(window_label_, menu_event_name, {{"id", item->id}});
}

Result<> GtkPageTrayIcon::change(PageTraySettings settings) {
  if (settings.menu != settings_.menu) {
    auto menu = export_menu(settings.menu.get());
    if (!menu) {
      // A menu that could not be exported may have taken the old one's place: put it back.
      if (!menu_) {
        auto restored = export_menu(settings_.menu.get());
        if (restored) menu_ = std::move(restored).value();
      }
      return std::move(menu).take_error();
    }
    menu_ = std::move(menu).value();
  }
  item_->update(item_settings(settings));
  settings_ = std::move(settings);
  return success();
}

}  // namespace

TrayIconMaker page_tray_icons(GtkApp& app) {
  return [&app](const std::string& window_label, PageTraySettings settings) {
    return GtkPageTrayIcon::make(app, window_label, std::move(settings));
  };
}

}  // namespace ruvo::gtk
