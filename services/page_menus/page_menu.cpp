/*
 * Links menus and items both ways and measures the graph they form. A menu owns its items through
 * shared pointers and each item points back at the menus that hold it, so insert_items, take_at
 * and the destructor change both sides together. As long as menus are filled through insert_items,
 * which refuses an item that already reaches the menu, there are no cycles and the recursive walks
 * come to an end. check_showable counts entries place by place instead, which can give far more
 * than the number of items that exist.
 */
#include "services/page_menus/page_menu.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace ruvo {
namespace {

// Labels as a desktop writes them; the application's name fills in "%s".
const std::map<std::string_view, std::string_view> predefined_labels = {
    {"about", "About %s"},     {"hide", "Hide %s"},
    {"hide_others", "Hide Others"}, {"show_all", "Show All"},
    {"quit", "Quit %s"},       {"close_window", "Close Window"},
    {"minimize", "Minimize"},  {"maximize", "Maximize"},
    {"fullscreen", "Toggle Full Screen"}, {"undo", "Undo"},
    {"redo", "Redo"},          {"cut", "Cut"},
    {"copy", "Copy"},          {"paste", "Paste"},
    {"select_all", "Select All"}, {"separator", ""},
    {"services", "Services"},  {"bring_all_to_front", "Bring All to Front"},
};

// A page may put the same submenu into a menu many times, and into many menus: the walks below
// meet each menu once, however many paths lead to it, so that a wide, shared tree costs as
// little as a plain one.
std::size_t depth_of(const PageMenu& menu,
                     std::unordered_map<const PageMenu*, std::size_t>& known) {
  if (const auto found = known.find(&menu); found != known.end()) return found->second;
  std::size_t deepest = 0;
  for (const auto& item : menu.items) deepest = std::max(deepest, depth_of(*item, known));
  // A menu counts itself even when empty, an item counts 0: a menu holding a submenu with one item
  // has depth 2, from 0, then 0 + 1, then 1 + 1.
  return known[&menu] = menu.holds_items() ? deepest + 1 : 0;
}

std::size_t levels_above_of(const PageMenu& menu,
                            std::unordered_map<const PageMenu*, std::size_t>& known) {
  if (const auto found = known.find(&menu); found != known.end()) return found->second;
  std::size_t highest = 0;
  for (const PageMenu* parent : menu.parents) {
    highest = std::max(highest, levels_above_of(*parent, known) + 1);
  }
  return known[&menu] = highest;
}

bool reaches_from(const PageMenu& menu, const PageMenu& other,
                  std::unordered_set<const PageMenu*>& seen) {
  if (&menu == &other) return true;
  // A menu met before was already searched without success, or any_of would have stopped, so its
  // items are not walked again.
  if (!seen.insert(&menu).second) return false;
  return std::any_of(menu.items.begin(), menu.items.end(),
                     [&](const auto& item) { return reaches_from(*item, other, seen); });
}

}  // namespace

std::string_view PageMenu::type_name() const {
  switch (type) {
    case PageMenuKind::menu: return "menu";
    case PageMenuKind::submenu: return "submenu";
    case PageMenuKind::normal: return "normal";
    case PageMenuKind::check: return "check";
    case PageMenuKind::icon: return "icon";
    case PageMenuKind::separator: return "separator";
    case PageMenuKind::predefined: return "predefined";
  }
  return "normal";
}

std::string_view PageMenu::kind() const {
  switch (type) {
    case PageMenuKind::menu: return "a menu";
    case PageMenuKind::submenu: return "a submenu";
    default: return "a menu item";
  }
}

PageMenu::~PageMenu() {
  // Items can outlive this menu inside other menus, and levels_above follows their parent
  // pointers. std::erase drops every entry for this menu, as an item may sit in it more than once.
  for (const auto& item : items) std::erase(item->parents, this);
}

std::size_t PageMenu::depth() const {
  std::unordered_map<const PageMenu*, std::size_t> known;
  return depth_of(*this, known);
}

std::size_t PageMenu::levels_above() const {
  std::unordered_map<const PageMenu*, std::size_t> known;
  return levels_above_of(*this, known);
}

bool PageMenu::reaches(const PageMenu& other) const {
  std::unordered_set<const PageMenu*> seen;
  return reaches_from(*this, other, seen);
}

std::shared_ptr<PageMenu> PageMenu::take_at(std::size_t position) {
  auto item = items[position];
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(position));
  // Drops a single entry, not all: the item may still sit at another position of this menu, and
  // each place has its own entry.
  if (const auto found = std::find(item->parents.begin(), item->parents.end(), this);
      found != item->parents.end()) {
    item->parents.erase(found);
  }
  return item;
}

std::size_t shown_entries(const PageMenu& menu, std::size_t limit) {
  std::size_t count = 0;
  for (const auto& item : menu.items) {
    // The submenu gets what is left of the limit, so counting stops early however often a menu is
    // shared. With a limit of 10 and 2 entries counted, a submenu of 20 plain items gets 8 and
    // returns 9, and the total of 2 + 1 + 9 = 12 ends the count.
    count += 1 + (item->holds_items() ? shown_entries(*item, limit - std::min(count, limit)) : 0);
    if (count > limit) return count;
  }
  return count;
}

Result<> check_showable(const PageMenu& menu) {
  if (shown_entries(menu, max_shown_entries) > max_shown_entries) {
    return failure("the menu would show more than " + std::to_string(max_shown_entries) +
                   " entries");
  }
  return success();
}

bool is_predefined_item(std::string_view name) { return predefined_labels.contains(name); }

std::string predefined_label(std::string_view name, std::string_view app_name) {
  const auto found = predefined_labels.find(name);
  if (found == predefined_labels.end()) return std::string(name);
  std::string label(found->second);
  if (const auto at = label.find("%s"); at != std::string::npos) {
    label.replace(at, 2, app_name);
  }
  return label;
}

Result<> insert_items(PageMenu& menu, std::size_t position,
                      const std::vector<std::shared_ptr<PageMenu>>& items) {
  if (!menu.holds_items()) return failure("a " + std::string(menu.type_name()) + " item holds no items");
  // Includes the menu itself: with 2 levels above it this is 3, so an item of depth 13 reaches 16
  // and goes in, while one of depth 14 is refused.
  const std::size_t levels = menu.levels_above() + 1;
  for (const auto& item : items) {
    if (item->type == PageMenuKind::menu) {
      return failure("a menu goes into another menu as a submenu, not as a menu");
    }
    if (item->reaches(menu)) return failure("a menu cannot hold itself");
    if (levels + item->depth() > max_menu_depth) {
      return failure("menus nest at most " + std::to_string(max_menu_depth) + " deep");
    }
  }
  position = std::min(position, menu.items.size());
  menu.items.insert(menu.items.begin() + static_cast<std::ptrdiff_t>(position), items.begin(),
                    items.end());
  // One entry for each insertion, so an item listed twice gets two, which take_at removes one at a
  // time.
  for (const auto& item : items) item->parents.push_back(&menu);
  return success();
}

nlohmann::json describe_item(const ResourceTable& table, const PageMenu& item) {
  const std::uint32_t rid = table.id_of(item);
  return {{"rid", rid == 0 ? nlohmann::json() : nlohmann::json(rid)},
          {"kind", item.type_name()},
          {"id", item.id},
          {"text", item.text}};
}

}  // namespace ruvo
