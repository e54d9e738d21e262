#include "shell_menus/setup_tray.h"

#include "shell_menus/setup_menu.h"
#include "shell_menus/update_check_answer.h"
#include "window/main_window.h"

namespace ruvo {

std::vector<MenuItem> tray_menu() {
  return {MenuItem::own(tray_open_id, tray_open_label),
          MenuItem::separator(),
          MenuItem::own(tray_check_updates_id, tray_check_updates_label),
          MenuItem::own(tray_quit_id, tray_quit_label)};
}

std::vector<MenuItem> title_area_menu(App& app) {
  return {MenuItem::about_item(about_metadata(app)),
          MenuItem::own(tray_check_updates_id, tray_check_updates_label),
          MenuItem::separator(),
          MenuItem::standard(MenuItemKind::quit)};
}

Result<> setup_tray(App& app) {
  const auto& icon = app.config().default_window_icon;
  // A packaging defect: the icon is compiled in.
  if (!icon) return failure(no_default_icon_text);

  TrayIconSettings settings;
  // The same picture at its largest stays sharp at every size the status area draws it.
  settings.icon = image_of(app.config().largest_icon.value_or(*icon));
  // The installed program puts its icon in the hicolor theme under its identifier.
  settings.icon_name = app.config().identifier;
  settings.icon_is_template = true;
  settings.menu = tray_menu();
  settings.menu_on_left_click = false;
  settings.on_menu_event = [](const AppHandle& app, const MenuEvent& event) {
    handle_tray_menu(app, event);
  };
  settings.on_tray_event = handle_tray_event;
  // The application keeps the icon; nothing here holds on to it.
  RUVO_TRY(app.add_tray_icon(std::move(settings)));
  // Where the desktop shows no status area, the window's title area offers the same check.
  return app.set_title_area_menu(title_area_menu(app));
}

void handle_tray_menu(const AppHandle& app, const MenuEvent& event) {
  handle_tray_menu(app, event, check_for_update_and_answer);
}

void handle_tray_menu(const AppHandle& app, const MenuEvent& event, const UpdateCheck& check) {
  if (event.id == tray_open_id) {
    bring_main_window_forward(*app);
  } else if (event.id == tray_check_updates_id) {
    // Detached: the check tells the page when an update exists, and the person how it ended.
    app->runtime().spawn([handle = app, check] { check(handle); });
  } else if (event.id == tray_quit_id) {
    app->exit(0);
  }
}

void handle_tray_event(TrayIcon& tray, const TrayIconEvent& event) {
  if (event.kind == TrayIconEventKind::click && event.button == MouseButton::left &&
      event.state == MouseButtonState::released) {
    bring_main_window_forward(tray.app());
  }
}

}  // namespace ruvo
