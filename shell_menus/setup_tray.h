// The status-area icon and its menu: open the window, check for updates, quit.
#pragma once

#include <functional>
#include <vector>

#include "base/result.h"
#include "platform/app.h"
#include "platform/tray.h"

namespace ruvo {

inline constexpr const char* tray_open_id = "open";
inline constexpr const char* tray_check_updates_id = "check_updates";
inline constexpr const char* tray_quit_id = "quit";
inline constexpr const char* tray_open_label = "Abrir Ruvo";
inline constexpr const char* tray_check_updates_label = "Buscar actualizaciones";
inline constexpr const char* tray_quit_label = "Salir de Ruvo";
inline constexpr const char* no_default_icon_text =
    "no default window icon available \u2014 ensure bundle.icon includes icon.png";

// The tray menu: "open", a separator, "check_updates", "quit".
std::vector<MenuItem> tray_menu();

// The menu of the window's own title area, the status area's stand-in: About, "check_updates",
// a separator, Quit.
std::vector<MenuItem> title_area_menu(App& app);

// Puts the icon with the default window icon and the tray menu into the status area; the menu
// opens on a right click only. The title area's menu follows it.
Result<> setup_tray(App& app);

// "open" brings the window forward, "check_updates" starts a detached update check that ends
// with a notification, "quit" ends with status 0; any other id does nothing.
void handle_tray_menu(const AppHandle& app, const MenuEvent& event);
// The same with the check given, for tests that must not reach a release server.
using UpdateCheck = std::function<void(const AppHandle& app)>;
void handle_tray_menu(const AppHandle& app, const MenuEvent& event, const UpdateCheck& check);

// A left click, on release, brings the window forward; every other pointer event does nothing.
void handle_tray_event(TrayIcon& tray, const TrayIconEvent& event);

}  // namespace ruvo
