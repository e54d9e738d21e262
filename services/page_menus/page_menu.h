// Menus a page builds: menus, submenus and their items, each a resource of the page's window. An
// item may sit in several menus at once; a menu never holds itself, however deep.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "platform/image.h"
#include "bridge/resource_table.h"

namespace ruvo {

enum class PageMenuKind { menu, submenu, normal, check, icon, separator, predefined };

// Deeper menus are refused: a person cannot follow them and drawing them recurses.
inline constexpr std::size_t max_menu_depth = 16;
// An item may sit in many menus, so a small tree can stand for a huge one: showing a menu
// counts its entries as they would be drawn, up to this many.
inline constexpr std::size_t max_shown_entries = 10000;

// What a native menu of the window keeps alive while the page's menu shows there; freed with
// the page's menu, which takes the native menu away.
class MenuAttachment {
 public:
  virtual ~MenuAttachment() = default;
};

class PageMenu final : public Resource {
 public:
  explicit PageMenu(PageMenuKind type) : type(type) {}
  ~PageMenu() override;
  PageMenu(const PageMenu&) = delete;
  PageMenu& operator=(const PageMenu&) = delete;
  std::string_view type_name() const;
  std::string_view kind() const override;
  bool holds_items() const { return type == PageMenuKind::menu || type == PageMenuKind::submenu; }
  bool has_text() const { return type != PageMenuKind::menu && type != PageMenuKind::separator; }
  // Levels of menus below and including this one: 0 for an item.
  std::size_t depth() const;
  // Levels of menus that hold this one, on the longest way up.
  std::size_t levels_above() const;
  bool reaches(const PageMenu& other) const;
  // Takes out the item at `position`; the caller checks the position.
  std::shared_ptr<PageMenu> take_at(std::size_t position);

  const PageMenuKind type;
  std::string id;    // the page's own name, carried by the activation event
  std::string text;
  bool enabled = true;
  bool checked = false;                    // check items
  std::optional<std::string> accelerator;  // "CmdOrCtrl+Shift+K" and the like
  std::optional<Image> icon;               // icon items
  std::string predefined;                  // predefined items: "copy", "quit", ...
  std::vector<std::shared_ptr<PageMenu>> items;
  // The menus that hold this one, once for each time; each removes itself as it goes.
  std::vector<const PageMenu*> parents;
  // Native menus showing this one: a popup, the application menu.
  std::vector<std::unique_ptr<MenuAttachment>> attachments;
};

// The names of the predefined items, and their label when the page gives none.
bool is_predefined_item(std::string_view name);
std::string predefined_label(std::string_view name, std::string_view app_name);

// Inserts `items` into `menu` at `position` (clamped to its end): fails, changing nothing, for a
// menu that is not one, an item that would make it hold itself or nest deeper than the bound.
Result<> insert_items(PageMenu& menu, std::size_t position,
                      const std::vector<std::shared_ptr<PageMenu>>& items);

// The entries `menu` shows when drawn, counting an item once for each place it is in; stops
// counting past `limit`.
std::size_t shown_entries(const PageMenu& menu, std::size_t limit);
// The failure for a menu that cannot be shown: too deep or too large.
Result<> check_showable(const PageMenu& menu);

// What `items` and `get` answer of an item: {rid, kind, id, text}; rid null once closed.
nlohmann::json describe_item(const ResourceTable& table, const PageMenu& item);

}  // namespace ruvo
