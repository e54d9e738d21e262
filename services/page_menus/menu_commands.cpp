/*
 * Turns a page's menu calls into changes on a tree of PageMenu nodes, which the page names by
 * their ids in the window's resource table. A handler first resolves its ids and reads its
 * arguments, then changes the tree or calls a native callback, and answers with JSON or a failure.
 * The table and the parent menus share ownership of the same nodes, so a change made through an id
 * is seen wherever that node sits. No native widget is touched here: popup and placement hand the
 * checked tree to the callbacks in MenuServiceParts. The handlers keep copies of what they need
 * from the parts, because they run after registration has returned.
 */
#include "services/page_menus/menu_commands.h"

#include <map>

#include "services/image/image_commands.h"

namespace ruvo {
namespace {

using nlohmann::json;

constexpr const char* service = "menu";

// The keys view string literals, so they stay valid for the whole run. A kind missing here cannot
// be created by "new".
const std::map<std::string_view, PageMenuKind> kinds_by_name = {
    {"menu", PageMenuKind::menu},     {"submenu", PageMenuKind::submenu},
    {"normal", PageMenuKind::normal}, {"check", PageMenuKind::check},
    {"icon", PageMenuKind::icon},     {"separator", PageMenuKind::separator},
    {"predefined", PageMenuKind::predefined},
};

// Looks up the node whose id stands under `key`. It fails when the argument is no integer or when
// the table has no PageMenu for it; `expected` is the wording the table gets for that failure. The
// shared pointer keeps the node alive for the rest of the call.
Result<std::shared_ptr<PageMenu>> node(const ResourceTable& table, const PageArgs& args,
                                       const char* key, std::string_view expected = "a menu item") {
  RUVO_TRY_VALUE(rid, args.integer(key));
  return table.get<PageMenu>(rid, expected);
}

// Like node, but for commands that work on contents: a separator or a check item has a valid id
// and is still refused here.
Result<std::shared_ptr<PageMenu>> menu_of(const ResourceTable& table, const PageArgs& args) {
  auto found = node(table, args, "rid", "a menu or submenu");
  if (!found) return found;
  if (!found.value()->holds_items()) {
    // Reading "rid" again with value() cannot fail, because node has already read the same
    // argument.
    return failure(wrong_kind_text(args.integer("rid").value(), found.value()->kind(),
                                   "a menu or submenu"));
  }
  return found;
}

// Resolves the list of ids in the order given and stops at the first bad one, so a caller gets
// either the complete list or a failure. An empty list is accepted, and a repeated id is not
// noticed at this point.
Result<std::vector<std::shared_ptr<PageMenu>>> items_of(const ResourceTable& table,
                                                        const PageArgs& args) {
  RUVO_TRY_VALUE(found, args.required("items"));
  const json& list = *found;
  if (!list.is_array()) {
    return args.invalid("items", "expected a list of ids, found " + describe_json_type(list));
  }
  std::vector<std::shared_ptr<PageMenu>> items;
  for (const json& rid : list) {
    // A number such as 1.0 counts as a float in JSON and is refused, as is a string holding
    // digits.
    if (!rid.is_number_integer()) {
      return args.invalid("items", "expected a list of ids, found " + describe_json_type(rid));
    }
    RUVO_TRY_VALUE(item, table.get<PageMenu>(rid.get<std::int64_t>(), "a menu item or submenu"));
    items.push_back(std::move(item));
  }
  return items;
}

Result<std::size_t> position_of(const PageArgs& args) {
  RUVO_TRY_VALUE(position, args.integer("position"));
  // Must come before the cast: -1 as a std::size_t would be the largest possible position. There
  // is no upper limit here, since that depends on the menu; remove_at does its own check.
  if (position < 0) return args.invalid("position", "expected 0 or more");
  return static_cast<std::size_t>(position);
}

// Reads the optional fields of `new` into `menu`; nothing is kept on a failure.
Result<> read_fields(PageMenu& menu, const ResourceTable& table, const PageArgs& args,
                     const std::string& app_name) {
  // A missing id or text becomes the empty string. The optional `text` is kept, because the
  // predefined case below must tell a missing text from an empty one.
  RUVO_TRY_VALUE(id, args.optional_string("id"));
  menu.id = id.value_or("");
  RUVO_TRY_VALUE(text, args.optional_string("text"));
  menu.text = text.value_or("");
  // Without the argument the field keeps the value PageMenu was constructed with; "checked" below
  // works the same way and is stored for any kind.
  if (args.has("enabled")) {
    RUVO_TRY_VALUE(enabled, args.boolean("enabled"));
    menu.enabled = enabled;
  }
  if (args.has("checked")) {
    RUVO_TRY_VALUE(checked, args.boolean("checked"));
    menu.checked = checked;
  }
  RUVO_TRY_VALUE(accelerator, args.optional_string("accelerator"));
  menu.accelerator = accelerator;
  // An icon sent for another kind is ignored here, whereas set_icon refuses it.
  if (menu.type == PageMenuKind::icon && args.has("icon")) {
    RUVO_TRY_VALUE(icon, image_argument(table, args, "icon"));
    menu.icon = std::move(icon);
  }
  if (menu.type == PageMenuKind::predefined) {
    RUVO_TRY_VALUE(item, args.string("item"));
    if (!is_predefined_item(item)) {
      return args.invalid("item", "unknown predefined item \"" + item + "\"");
    }
    menu.predefined = item;
    // Only a missing text gets the standard label; a text given as "" stays empty. The id differs:
    // missing and "" both fall back to the item's name. So kind "predefined" with item "copy" and
    // nothing else gets the id "copy" and the label for "copy".
    if (!text) menu.text = predefined_label(item, app_name);
    if (menu.id.empty()) menu.id = item;
  }
  return success();
}

// Builds the node completely before the table learns of it, so a bad field or item leaves no
// half-made resource behind. The items must already have ids of their own, as they are looked up
// in the same table.
Result<json> new_menu(ResourceTable& table, const PageArgs& args, const std::string& app_name) {
  RUVO_TRY_VALUE(kind_name, args.optional_string("kind"));
  const auto kind = kinds_by_name.find(kind_name.value_or("menu"));
  if (kind == kinds_by_name.end()) {
    // `kind_name` is set whenever this runs, because the fallback "menu" is in the map.
    return args.invalid("kind", "unknown kind \"" + *kind_name + "\"");
  }
  auto menu = std::make_shared<PageMenu>(kind->second);
  RUVO_TRY(read_fields(*menu, table, args, app_name));
  if (args.has("items")) {
    RUVO_TRY_VALUE(items, items_of(table, args));
    RUVO_TRY(insert_items(*menu, 0, items));
  }
  RUVO_TRY_VALUE(rid, table.add(menu));
  return json(rid);
}

// The menu a desktop application starts with: the application's, edit and window submenus.
std::shared_ptr<PageMenu> default_menu(const std::string& app_name) {
  // Makes one submenu from a list of names, where "separator" stands for a dividing line and any
  // other name for a predefined item. Separators are left without text and id.
  const auto submenu = [&](std::string text, std::vector<std::string> names) {
    auto menu = std::make_shared<PageMenu>(PageMenuKind::submenu);
    menu->text = std::move(text);
    for (const std::string& name : names) {
      const bool separator = name == "separator";
      auto item = std::make_shared<PageMenu>(separator ? PageMenuKind::separator
                                                       : PageMenuKind::predefined);
      if (!separator) {
        // The name serves as the id too, so a page can find the item with "get", as it can one
        // made by "new" without an id.
        item->predefined = item->id = name;
        item->text = predefined_label(name, app_name);
      }
      (void)insert_items(*menu, menu->items.size(), {std::move(item)});
    }
    return menu;
  };
  auto menu = std::make_shared<PageMenu>(PageMenuKind::menu);
  (void)insert_items(*menu, 0,
                     {submenu(app_name, {"about", "separator", "hide", "hide_others", "show_all",
                                         "separator", "quit"}),
                      submenu("Edit", {"undo", "redo", "separator", "cut", "copy", "paste",
                                       "select_all"}),
                      submenu("Window", {"minimize", "maximize", "separator", "close_window"})});
  return menu;
}

// Counts the node itself and everything below it. For the default menu that is 1 menu, 3 submenus
// and 7 + 7 + 4 items, 22 in all.
std::size_t count_nodes(const PageMenu& menu) {
  std::size_t count = 1;
  for (const auto& item : menu.items) count += count_nodes(*item);
  return count;
}

// Adds the parent first, then its items, depth first. The result of add is dropped, so the caller
// must make sure beforehand that the table has room for the whole tree.
void add_nodes(ResourceTable& table, const std::shared_ptr<PageMenu>& menu) {
  (void)table.add(menu);
  for (const auto& item : menu->items) add_nodes(table, item);
}

// Every item of the default menu gets an id of its own, so that the page can change it.
Result<json> new_default_menu(ResourceTable& table, const std::string& app_name) {
  auto menu = default_menu(app_name);
  // Checked for the whole tree at once, so that a nearly full table gets no part of the menu.
  // Filling the table exactly to the limit is allowed.
  if (table.size() + count_nodes(*menu) > max_resources_per_window) {
    return failure(too_many_resources_text());
  }
  add_nodes(table, menu);
  // add_nodes returns no ids, so the root's is looked up afterwards; the page reaches the submenus
  // through "items" or "get".
  return json(table.id_of(*menu));
}

// `read` is copied into the handler and gets the node whatever its kind, so "is_checked" on a
// plain item answers the stored flag instead of failing.
template <typename Read>
void add_getter(CommandDispatch& dispatch, const char* command, const ResourceTableOf& table_of,
                Read read) {
  add_table_command(dispatch, service, command, table_of,
                    [read](ResourceTable& table, const PageArgs& args, const PageCall&) -> Result<json> {
                      RUVO_TRY_VALUE(item, node(table, args, "rid"));
                      return json(read(*item));
                    });
}

// Setters take the value under `key`; `fits` says which kinds have the field.
template <typename Write>
void add_setter(CommandDispatch& dispatch, const char* command, const ResourceTableOf& table_of,
                Write write) {
  add_table_command(dispatch, service, command, table_of,
                    [write](ResourceTable& table, const PageArgs& args, const PageCall&) -> Result<json> {
                      RUVO_TRY_VALUE(item, node(table, args, "rid"));
                      // `write` does its own kind check and must leave the item unchanged when it
                      // fails. It also gets the table, which set_icon needs to find an image.
                      RUVO_TRY(write(table, *item, args));
                      return json();
                    });
}

// Shared by set_text and set_accelerator, since an accelerator is shown beside a text.
Result<> needs_text(const PageMenu& item) {
  if (item.has_text()) return success();
  return failure("a " + std::string(item.type_name()) + " has no text");
}

// The setters write only the PageMenu. The GTK side reads these fields when it builds a menu, so a
// change appears at the next showing. In the other direction, activating a check item writes
// `checked` back, which is how "is_checked" reports the user's choice.
void add_field_commands(CommandDispatch& dispatch, const ResourceTableOf& table_of) {
  add_getter(dispatch, "text", table_of, [](const PageMenu& item) { return json(item.text); });
  add_getter(dispatch, "is_enabled", table_of, [](const PageMenu& item) { return json(item.enabled); });
  add_getter(dispatch, "is_checked", table_of, [](const PageMenu& item) { return json(item.checked); });
  add_setter(dispatch, "set_text", table_of,
             [](ResourceTable&, PageMenu& item, const PageArgs& args) -> Result<> {
               // The argument is read before the kind is checked, so a malformed text is reported
               // as such even for a separator.
               RUVO_TRY_VALUE(text, args.string("text"));
               if (auto fits = needs_text(item); !fits) return fits;
               item.text = std::move(text);
               return success();
             });
  add_setter(dispatch, "set_enabled", table_of,
             [](ResourceTable&, PageMenu& item, const PageArgs& args) -> Result<> {
               RUVO_TRY_VALUE(enabled, args.boolean("enabled"));
               item.enabled = enabled;
               return success();
             });
  add_setter(dispatch, "set_checked", table_of,
             [](ResourceTable&, PageMenu& item, const PageArgs& args) -> Result<> {
               RUVO_TRY_VALUE(checked, args.boolean("checked"));
               if (item.type != PageMenuKind::check) return failure("only a check item is checked");
               item.checked = checked;
               return success();
             });
  add_setter(dispatch, "set_accelerator", table_of,
             [](ResourceTable&, PageMenu& item, const PageArgs& args) -> Result<> {
               RUVO_TRY_VALUE(accelerator, args.optional_string("accelerator"));
               if (auto fits = needs_text(item); !fits) return fits;
               // A missing accelerator arrives as an empty optional, and storing it removes the
               // one the item had.
               item.accelerator = std::move(accelerator);
               return success();
             });
  add_setter(dispatch, "set_icon", table_of,
             [](ResourceTable& table, PageMenu& item, const PageArgs& args) -> Result<> {
               if (item.type != PageMenuKind::icon) return failure("only an icon item has an icon");
               // Leaving the icon out is the way to remove it. A bad image fails below before the
               // assignment, so the old icon stays.
               if (!args.has("icon")) {
                 item.icon.reset();
                 return success();
               }
               RUVO_TRY_VALUE(icon, image_argument(table, args, "icon"));
               item.icon = std::move(icon);
               return success();
             });
}

// Runs `change` on the menu `rid` with the items of `items`.
template <typename Change>
void add_insertion(CommandDispatch& dispatch, const char* command, const ResourceTableOf& table_of,
                   Change change) {
  // Both the menu and the complete item list are resolved before `change` runs, so an unknown id
  // among the items leaves the menu as it was.
  add_table_command(dispatch, service, command, table_of,
                    [change](ResourceTable& table, const PageArgs& args, const PageCall&) -> Result<json> {
                      RUVO_TRY_VALUE(menu, menu_of(table, args));
                      RUVO_TRY_VALUE(items, items_of(table, args));
                      RUVO_TRY(change(*menu, items, args));
                      return json();
                    });
}

void add_content_commands(CommandDispatch& dispatch, const ResourceTableOf& table_of) {
  using Items = std::vector<std::shared_ptr<PageMenu>>;
  add_insertion(dispatch, "append", table_of,
                [](PageMenu& menu, const Items& items, const PageArgs&) {
                  // The current size is the position after the last item: with three items in the
                  // menu, the new ones start at 3.
                  return insert_items(menu, menu.items.size(), items);
                });
  add_insertion(dispatch, "prepend", table_of,
                [](PageMenu& menu, const Items& items, const PageArgs&) {
                  return insert_items(menu, 0, items);
                });
  add_insertion(dispatch, "insert", table_of,
                [](PageMenu& menu, const Items& items, const PageArgs& args) -> Result<> {
                  // Read after the menu and the items, so errors in those are reported first. A
                  // position beyond the end is passed on to insert_items as it is.
                  RUVO_TRY_VALUE(position, position_of(args));
                  return insert_items(menu, position, items);
                });
  add_table_command(
      dispatch, service, "remove", table_of,
      [](ResourceTable& table, const PageArgs& args, const PageCall&) -> Result<json> {
        RUVO_TRY_VALUE(menu, menu_of(table, args));
        RUVO_TRY_VALUE(item, node(table, args, "item"));
        auto& items = menu->items;
        // Compares pointers, so it looks for this very node and not for one with an equal id
        // string. Only direct items are searched; one inside a submenu has to be removed through
        // that submenu.
        const auto found = std::find(items.begin(), items.end(), item);
        if (found == items.end()) return failure("the item is not in the menu");
        // take_at wants an index, which is the distance from the start. The handler takes nothing
        // out of the table, so the item's id stays usable, for example to insert it elsewhere.
        menu->take_at(static_cast<std::size_t>(found - items.begin()));
        return json();
      });
  add_table_command(
      dispatch, service, "remove_at", table_of,
      [](ResourceTable& table, const PageArgs& args, const PageCall&) -> Result<json> {
        RUVO_TRY_VALUE(menu, menu_of(table, args));
        RUVO_TRY_VALUE(position, position_of(args));
        auto& items = menu->items;
        // Unlike "remove", a position with nothing at it is no failure: in a menu of two items,
        // position 2 answers null.
        if (position >= items.size()) return json();
        // The pointer take_at returns lives until the end of this statement, so the item can still
        // be described after leaving the menu.
        return describe_item(table, *menu->take_at(position));
      });
  add_table_command(
      dispatch, service, "items", table_of,
      [](ResourceTable& table, const PageArgs& args, const PageCall&) -> Result<json> {
        RUVO_TRY_VALUE(menu, menu_of(table, args));
        // Starts as an array because a default json is null, and an empty menu must answer an
        // empty list.
        json items = json::array();
        for (const auto& item : menu->items) items.push_back(describe_item(table, *item));
        return items;
      });
  add_table_command(
      dispatch, service, "get", table_of,
      [](ResourceTable& table, const PageArgs& args, const PageCall&) -> Result<json> {
        RUVO_TRY_VALUE(menu, menu_of(table, args));
        RUVO_TRY_VALUE(id, args.string("id"));
        for (const auto& item : menu->items) {
          // The first match in menu order wins when several items share an id. Submenus are not
          // searched, and no match answers null.
          if (item->id == id) return describe_item(table, *item);
        }
        return json();
      });
}

// An empty optional means that the page gave no point, which the GTK popup takes as the pointer's
// position. A malformed point is a failure and does not fall back to the pointer.
Result<std::optional<MenuPoint>> point_of(const PageArgs& args) {
  if (!args.has("at")) return std::optional<MenuPoint>();
  const json& at = *args.required("at").value();
  // The order of the tests matters: reading a missing key of a const json object is undefined, so
  // contains has to come before the brackets. Whole numbers and fractions both pass and become
  // doubles.
  if (!at.is_object() || !at.contains("x") || !at.contains("y") || !at["x"].is_number() ||
      !at["y"].is_number()) {
    return args.invalid("at", "expected {x, y}, found " + describe_json_type(at));
  }
  return std::optional<MenuPoint>(MenuPoint{at["x"].get<double>(), at["y"].get<double>()});
}

// Registers the commands that need a window as well as a menu; the window is the calling page's
// own, taken from the call and never from the arguments.
void add_showing_commands(CommandDispatch& dispatch, const MenuServiceParts& parts) {
  add_table_command(
      dispatch, service, "popup", parts.table_of,
      [popup = parts.popup](ResourceTable& table, const PageArgs& args,
                            const PageCall& call) -> Result<json> {
        RUVO_TRY_VALUE(menu, menu_of(table, args));
        // Runs before the native callback, so a menu that cannot be shown never reaches the
        // toolkit.
        RUVO_TRY(check_showable(*menu));
        RUVO_TRY_VALUE(at, point_of(args));
        RUVO_TRY(popup(call.window_label, menu, at));
        return json();
      });
  // Registers one placement command. `place` is copied into the handler, since `parts` is only a
  // reference here.
  const auto placement = [&](const char* command, MenuPlacement place) {
    add_table_command(dispatch, service, command, parts.table_of,
                      [place](ResourceTable& table, const PageArgs& args,
                              const PageCall& call) -> Result<json> {
                        RUVO_TRY_VALUE(menu, menu_of(table, args));
                        // An empty callback makes the command succeed without doing anything, so a
                        // page written for several platforms need not special-case it. The menu is
                        // looked up first, so a wrong id still fails.
                        if (!place) return json();
                        RUVO_TRY(check_showable(*menu));
                        RUVO_TRY(place(call.window_label, menu));
                        return json();
                      });
  };
  placement("set_as_app_menu", parts.set_as_app_menu);
  placement("set_as_window_menu", parts.set_as_window_menu);
  // Menus of a macOS application's menu bar that a Linux desktop has no place for.
  placement("set_as_help_menu_for_nsapp", nullptr);
  placement("set_as_windows_menu_for_nsapp", nullptr);
}

}  // namespace

// The callbacks in `parts` must be set before this call, because the handlers copy them now: a
// placement still empty at this point would stay a command that does nothing.
void add_menu_commands(CommandDispatch& dispatch, MenuServiceParts parts) {
  add_table_command(dispatch, service, "new", parts.table_of,
                    [app_name = parts.app_name](ResourceTable& table, const PageArgs& args,
                                                const PageCall&) {
                      return new_menu(table, args, app_name);
                    });
  add_table_command(dispatch, service, "create_default", parts.table_of,
                    [app_name = parts.app_name](ResourceTable& table, const PageArgs&,
                                                const PageCall&) {
                      return new_default_menu(table, app_name);
                    });
  add_field_commands(dispatch, parts.table_of);
  add_content_commands(dispatch, parts.table_of);
  add_showing_commands(dispatch, parts);
}

}  // namespace ruvo
