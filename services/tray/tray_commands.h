// The "tray" service: a page adds icons of its own to the status area, each with an id, an
// image, a menu, a tooltip and a title. Every icon is a resource of the page's window; clicks on
// it reach the page as "tray-icon-event" and its menu's items as "menu-event".
#pragma once

#include <functional>
#include <memory>

#include "bridge/dispatch.h"
#include "services/resources/resources_commands.h"
#include "services/tray/page_tray_icon.h"

namespace ruvo {

inline constexpr const char* tray_icon_event_name = "tray-icon-event";

// Shows a new icon for the window `window_label`.
using TrayIconMaker = std::function<Result<std::shared_ptr<PageTrayIcon>>(
    const std::string& window_label, PageTraySettings settings)>;

struct TrayServiceParts {
  ResourceTableOf table_of;
  TrayIconMaker make;
};

// The window's icon with the id `id`, or null.
std::shared_ptr<PageTrayIcon> tray_icon_by_id(const ResourceTable& table, const std::string& id);

// Registers the 11 commands of "plugin:tray|" (see docs/page-api.md).
void add_tray_commands(CommandDispatch& dispatch, TrayServiceParts parts);

}  // namespace ruvo
