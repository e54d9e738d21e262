// Menus as the application describes them: the application-wide menu bar with its standard
// items, and the menus of status-area icons. Building them is the backend's work.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/image.h"

namespace ruvo {

// What the standard About item shows. Every field is optional; the backend shows what its
// About panel has room for.
struct AboutMetadata {
  std::optional<std::string> name;
  std::optional<std::string> version;
  std::optional<std::string> short_version;
  std::vector<std::string> authors;
  std::optional<std::string> comments;
  std::optional<std::string> copyright;
  std::optional<std::string> license;
  std::optional<std::string> website;
  std::optional<std::string> website_label;
  std::vector<std::string> credits;
  std::optional<Image> icon;  // none: the application's own icon
};

enum class MenuItemKind {
  own,          // an item of the application's own: activating it is a menu event
  separator,
  about,        // opens the About panel
  hide,         // hides the application's windows
  hide_others,  // hides the other applications
  quit,         // ends the application
};

// One entry of a menu. Standard items (about, hide, hide_others, quit) carry the platform's own
// label and shortcut, built from the application's name; the backend carries them out itself.
struct MenuItem {
  MenuItemKind kind = MenuItemKind::own;
  std::string id;     // own items: what the menu event carries
  std::string label;  // own items
  bool enabled = true;
  // Own items: a shortcut such as "Primary+Shift+K"; Primary is Ctrl, or Command on macOS.
  std::optional<std::string> accelerator;
  std::optional<AboutMetadata> about;  // about only
  std::optional<bool> checked;  // own items that show a check mark: whether it is set

  static MenuItem own(std::string id, std::string label, bool enabled = true,
                      std::optional<std::string> accelerator = std::nullopt) {
    return {MenuItemKind::own, std::move(id), std::move(label), enabled, std::move(accelerator),
            std::nullopt, std::nullopt};
  }
  static MenuItem check(std::string id, std::string label, bool checked, bool enabled = true) {
    return {MenuItemKind::own, std::move(id), std::move(label), enabled, std::nullopt,
            std::nullopt, checked};
  }
  static MenuItem separator() { return {MenuItemKind::separator}; }
  static MenuItem about_item(AboutMetadata metadata) {
    return {MenuItemKind::about, {}, {}, true, std::nullopt, std::move(metadata), std::nullopt};
  }
  static MenuItem standard(MenuItemKind kind) { return {kind}; }
};

struct Submenu {
  std::string title;
  bool enabled = true;
  std::vector<MenuItem> items;
};

// The application-wide menu bar: its submenus in order.
struct MenuBar {
  std::vector<Submenu> submenus;
};

// The activation of an item of the application's own, in any menu of the application.
struct MenuEvent {
  std::string id;
};

}  // namespace ruvo
