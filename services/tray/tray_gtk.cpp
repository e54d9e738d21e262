#include "services/tray/tray_gtk.h"

#include <iostream>

#include "platform/gtk/native_menus/dbus_menu.h"
#include "platform/gtk/gtk_app.h"
#include "platform/gtk/status_icon_pixmaps.h"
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

// The items a menu shows in the status area, with the page's item each stands for; the status
// area's menus are one level deep here, so a submenu is refused.
struct ExportedItems {
  std::vector<MenuItem> items;
  std::vector<std::weak_ptr<PageMenu>> chosen;  // by the number the exported item carries
};

Result<ExportedItems> exported_items(const PageMenu* menu) {
  ExportedItems exported;
  for (const auto& item : menu ? menu->items : std::vector<std::shared_ptr<PageMenu>>{}) {
    if (item->type == PageMenuKind::submenu) {
      return failure("a tray icon's menu takes no submenus");
    }
    if (item->type == PageMenuKind::separator) {
      exported.items.push_back(MenuItem::separator());
      continue;
    }
    std::string number = std::to_string(exported.chosen.size());
    exported.items.push_back(
        item->type == PageMenuKind::check
            ? MenuItem::check(std::move(number), item->text, item->checked, item->enabled)
            : MenuItem::own(std::move(number), item->text, item->enabled));
    exported.chosen.push_back(item);
  }
  return exported;
}

Image application_icon(const GtkApp& app) {
  const auto& config = app.config();
  if (config.largest_icon) return image_of(*config.largest_icon);
  if (config.default_window_icon) return image_of(*config.default_window_icon);
  return {};
}

class GtkPageTrayIcon final : public PageTrayIcon,
                              public std::enable_shared_from_this<GtkPageTrayIcon> {
 public:
  static Result<std::shared_ptr<PageTrayIcon>> make(GtkApp& app, const std::string& window_label,
                                                    PageTraySettings settings);
  ~GtkPageTrayIcon() override;

  Result<> change(PageTraySettings settings) override;

 private:
  GtkPageTrayIcon(GtkApp& app, std::string window_label, PageTraySettings settings,
                  ExportedItems items)
      : PageTrayIcon(std::move(settings)), app_(app), window_label_(std::move(window_label)),
        menu_items_(std::move(items.chosen)), pending_items_(std::move(items.items)),
        cancellable_(GObjectPtr<GCancellable>::adopt(g_cancellable_new())) {}

  void connect();
  static void on_connected(GObject*, GAsyncResult* result, gpointer data);
  void export_on(GObjectPtr<GDBusConnection> connection);
  StatusNotifierItem::Settings item_settings(const PageTraySettings& settings) const;
  void show_items(ExportedItems items);
  void clicked(const TrayIconEvent& event);
  void chosen(const std::string& index);

  GtkApp& app_;
  std::string window_label_;
  std::vector<std::weak_ptr<PageMenu>> menu_items_;
  std::vector<MenuItem> pending_items_;  // what the menu shows once it is exported
  GObjectPtr<GCancellable> cancellable_;
  GObjectPtr<GDBusConnection> connection_;  // none until the bus answers
  std::unique_ptr<DBusMenu> menu_;
  std::unique_ptr<StatusNotifierItem> item_;
};

Result<std::shared_ptr<PageTrayIcon>> GtkPageTrayIcon::make(GtkApp& app,
                                                           const std::string& window_label,
                                                           PageTraySettings settings) {
  RUVO_TRY_VALUE(items, exported_items(settings.menu.get()));
  std::shared_ptr<GtkPageTrayIcon> icon(
      new GtkPageTrayIcon(app, window_label, std::move(settings), std::move(items)));
  icon->connect();
  return std::shared_ptr<PageTrayIcon>(std::move(icon));
}

// Each icon has a connection of its own, so that it has the item's usual object paths beside
// the application's icon; it is opened without holding up the main thread.
void GtkPageTrayIcon::connect() {
  GErrorPtr error;
  GCharPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
  if (!address.get()) {
    std::cerr << "the page's tray icon cannot be shown: there is no session bus: "
              << error.message() << std::endl;
    return;
  }
  g_dbus_connection_new_for_address(
      address.get(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, cancellable_.get(), on_connected,
      new std::weak_ptr<GtkPageTrayIcon>(weak_from_this()));
}

void GtkPageTrayIcon::on_connected(GObject*, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<std::weak_ptr<GtkPageTrayIcon>> weak(
      static_cast<std::weak_ptr<GtkPageTrayIcon>*>(data));
  GErrorPtr error;
  auto connection =
      GObjectPtr<GDBusConnection>::adopt(g_dbus_connection_new_for_address_finish(result, error.out()));
  const auto icon = weak->lock();
  if (!icon) {
    // The page took the icon away while the bus was answering.
    if (connection) g_dbus_connection_close(connection.get(), nullptr, nullptr, nullptr);
    return;
  }
  if (!connection) {
    std::cerr << "the page's tray icon cannot be shown: " << error.message() << std::endl;
    return;
  }
  icon->export_on(std::move(connection));
}

void GtkPageTrayIcon::export_on(GObjectPtr<GDBusConnection> connection) {
  connection_ = std::move(connection);
  auto menu = DBusMenu::export_menu(connection_.get(), menu_path, std::move(pending_items_),
                                    [this](const std::string& index) { chosen(index); });
  pending_items_.clear();
  if (!menu) {
    std::cerr << "the page's tray icon cannot be shown: " << menu.error() << std::endl;
    return;
  }
  menu_ = std::move(menu).value();
  auto item = StatusNotifierItem::export_item(
      connection_.get(), item_settings(settings_),
      [this](const TrayIconEvent& event) { clicked(event); },
      [this](int x, int y) { menu_->show_at(x, y); });
  if (!item) {
    std::cerr << "the page's tray icon cannot be shown: " << item.error() << std::endl;
    return;
  }
  item_ = std::move(item).value();
}

GtkPageTrayIcon::~GtkPageTrayIcon() {
  g_cancellable_cancel(cancellable_.get());
  item_.reset();
  menu_.reset();
  // The host sees the item's name go with the connection.
  if (connection_) g_dbus_connection_close(connection_.get(), nullptr, nullptr, nullptr);
}

StatusNotifierItem::Settings GtkPageTrayIcon::item_settings(const PageTraySettings& settings) const {
  return {
      .id = settings.id,
      .title = settings.title.value_or(app_.config().product_name),
      .tooltip = settings.tooltip.value_or(""),
      .icon = settings.icon ? *settings.icon : application_icon(app_),
      // The page's own image is shown as it is; without one the icon is the application's.
      .icon_name = settings.icon ? "" : themed_icon_name(app_.config().identifier),
      .menu_path = menu_path,
      .item_is_menu = settings.menu_on_left_click,
      .visible = settings.visible,
  };
}

// The menu shows `items` from now on, or from when it is exported.
void GtkPageTrayIcon::show_items(ExportedItems items) {
  menu_items_ = std::move(items.chosen);
  if (!menu_) {
    pending_items_ = std::move(items.items);
    return;
  }
  // Checked when the items were made: only own items and separators.
  (void)menu_->replace(std::move(items.items));
}

void GtkPageTrayIcon::clicked(const TrayIconEvent& event) {
  app_.emit_to(window_label_, tray_icon_event_name,
               {{"id", settings_.id}, {"kind", "click"}, {"button", button_name(event.button)},
                {"state", event.state == MouseButtonState::pressed ? "pressed" : "released"}});
}

void GtkPageTrayIcon::chosen(const std::string& index) {
  const auto item = menu_items_.at(std::stoul(index)).lock();
  if (!item) return;
  if (item->type == PageMenuKind::check) {
    item->checked = !item->checked;
    // The host draws the new state the next time it shows the menu.
    if (auto items = exported_items(settings_.menu.get())) show_items(std::move(items).value());
  }
  app_.emit_to(window_label_, menu_event_name, {{"id", item->id}});
}

// The menu is exported again on every change, the same menu included: its items may have
// changed since it was set.
Result<> GtkPageTrayIcon::change(PageTraySettings settings) {
  RUVO_TRY_VALUE(items, exported_items(settings.menu.get()));
  show_items(std::move(items));
  if (item_) item_->update(item_settings(settings));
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
