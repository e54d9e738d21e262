// A status-area icon a page made, kept in its window's resource table. The backend shows it as
// an icon of its own beside the application's, and takes it away when the object goes.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "platform/image.h"
#include "services/page_menus/page_menu.h"
#include "bridge/resource_table.h"

namespace ruvo {

struct PageTraySettings {
  std::string id;
  std::optional<Image> icon;  // none: the application's icon
  std::shared_ptr<PageMenu> menu;
  std::optional<std::string> tooltip;
  std::optional<std::string> title;
  bool visible = true;
  bool menu_on_left_click = true;
};

class PageTrayIcon : public Resource {
 public:
  std::string_view kind() const override { return "a tray icon"; }
  const PageTraySettings& settings() const { return settings_; }
  // Shows `settings` instead; on a failure the icon stays as it was.
  virtual Result<> change(PageTraySettings settings) = 0;

 protected:
  explicit PageTrayIcon(PageTraySettings settings) : settings_(std::move(settings)) {}
  PageTraySettings settings_;
};

}  // namespace ruvo
