// The "menu" service: a page builds menus from items, shows one at the pointer, or makes one the
// application's menu. Every menu and item is a resource of the page's window; activating an item
// reaches the page as the event "menu-event" with the item's id.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "bridge/dispatch.h"
#include "services/page_menus/page_menu.h"
#include "services/resources/resources_commands.h"

namespace ruvo {

inline constexpr const char* menu_event_name = "menu-event";

struct MenuPoint {
  double x = 0;
  double y = 0;
};

// Each shows `menu` natively for the window `window_label`, keeping what it built in the menu's
// attachments.
using MenuPopup = std::function<Result<>(const std::string& window_label,
                                         const std::shared_ptr<PageMenu>& menu,
                                         std::optional<MenuPoint> at)>;
using MenuPlacement = std::function<Result<>(const std::string& window_label,
                                             const std::shared_ptr<PageMenu>& menu)>;

struct MenuServiceParts {
  ResourceTableOf table_of;
  std::string app_name;  // in the labels of predefined items
  MenuPopup popup;
  MenuPlacement set_as_app_menu;
  MenuPlacement set_as_window_menu;
};

// Registers the 22 commands of "plugin:menu|" (see docs/page-api.md).
void add_menu_commands(CommandDispatch& dispatch, MenuServiceParts parts);

}  // namespace ruvo
