// An icon in the system's status area with its menu.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/image.h"
#include "platform/menu.h"

namespace ruvo {

class App;

enum class MouseButton { left, right, middle };
enum class MouseButtonState { pressed, released };
enum class TrayIconEventKind { click, pointer_entered, pointer_moved, pointer_left };

// A pointer event on the icon. Every press and every release is a click of its own.
struct TrayIconEvent {
  TrayIconEventKind kind = TrayIconEventKind::click;
  MouseButton button = MouseButton::left;          // clicks only
  MouseButtonState state = MouseButtonState::released;  // clicks only
};

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  virtual const std::string& id() const = 0;
  virtual App& app() = 0;
};

// Main thread, both of them.
using MenuEventHandler = std::function<void(const std::shared_ptr<App>& app, const MenuEvent& event)>;
using TrayIconEventHandler = std::function<void(TrayIcon& tray, const TrayIconEvent& event)>;

struct TrayIconSettings {
  std::optional<std::string> id;  // none: the platform makes up a unique one
  // Hosts draw it at several sizes, each scaled down from this one: give the largest there is.
  Image icon;
  // An icon of the desktop's theme to show instead of the image where the theme has one.
  std::optional<std::string> icon_name;
  // Drawn as a mask that follows the status area's light or dark look, where the system can.
  bool icon_is_template = false;
  std::vector<MenuItem> menu;  // items of the application's own and separators
  bool menu_on_left_click = true;
  std::optional<std::string> tooltip;
  std::optional<std::string> title;  // text beside the icon
  // Becomes the application's menu-event handler: it receives the activation of every item of
  // the application's own, in whichever menu.
  MenuEventHandler on_menu_event;
  TrayIconEventHandler on_tray_event;
};

}  // namespace ruvo
