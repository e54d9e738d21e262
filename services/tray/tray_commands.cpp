/*
 * Runs the page's tray commands against the calling window's resource table. `new` reads its
 * arguments, checks the id and the room in the table, and only then asks the maker for an icon,
 * which it files in the table and answers as a rid. The setters find an icon by rid, change a copy
 * of its settings and hand the whole copy to change(). Lookup and removal by id scan the same
 * table, so an id needs to be unique within one window only.
 */
#include "services/tray/tray_commands.h"

#include "services/image/image_commands.h"

namespace ruvo {
namespace {

using nlohmann::json;

constexpr const char* service = "tray";

Result<std::shared_ptr<PageTrayIcon>> icon_of(const ResourceTable& table, const PageArgs& args) {
  RUVO_TRY_VALUE(rid, args.integer("rid"));
  return table.get<PageTrayIcon>(rid, "a tray icon");
}

Result<std::optional<Image>> optional_image(const ResourceTable& table, const PageArgs& args) {
  // No image is a valid answer: it stands for the application's icon, so set_icon without an icon
  // goes back to that one.
  if (!args.has("icon")) return std::optional<Image>();
  RUVO_TRY_VALUE(image, image_argument(table, args, "icon"));
  return std::optional<Image>(std::move(image));
}

Result<std::shared_ptr<PageMenu>> optional_menu(const ResourceTable& table, const PageArgs& args) {
  if (!args.has("menu")) return std::shared_ptr<PageMenu>();
  RUVO_TRY_VALUE(rid, args.integer("menu"));
  auto menu = table.get<PageMenu>(rid, "a menu");
  if (!menu) return menu;
  // PageMenu also stands for submenus and single items, so finding the type in the table does not
  // prove that the rid names a whole menu.
  if (menu.value()->type != PageMenuKind::menu) {
    return failure(wrong_kind_text(rid, menu.value()->kind(), "a menu"));
  }
  RUVO_TRY(check_showable(*menu.value()));
  return menu;
}

Result<bool> flag(const PageArgs& args, const char* key, bool absent) {
  // The default covers a missing key only; a value that is present must still pass args.boolean.
  if (!args.has(key)) return absent;
  return args.boolean(key);
}

// The settings of `tray|new`; the template flag and the temporary folder mean nothing here, but
// must be of the right type.
Result<PageTraySettings> settings_of(const ResourceTable& table, const PageArgs& args) {
  PageTraySettings settings;
  auto id = args.optional_string("id");
  auto icon = optional_image(table, args);
  auto menu = optional_menu(table, args);
  auto tooltip = args.optional_string("tooltip");
  auto title = args.optional_string("title");
  auto visible = flag(args, "visible", true);
  auto left_click = flag(args, "menu_on_left_click", true);
  auto as_template = flag(args, "icon_as_template", false);
  auto temp_dir = args.optional_string("temp_dir_path");
  // Everything is read before the first check, so this order decides which failure the page sees:
  // with both icon and title wrong, it gets the icon's.
  if (!id) return std::move(id).take_error();
  if (!icon) return std::move(icon).take_error();
  if (!menu) return std::move(menu).take_error();
  if (!tooltip) return std::move(tooltip).take_error();
  if (!title) return std::move(title).take_error();
  if (!visible) return std::move(visible).take_error();
  if (!left_click) return std::move(left_click).take_error();
  if (!as_template) return std::move(as_template).take_error();
  if (!temp_dir) return std::move(temp_dir).take_error();
  // Filled by position, in the order of the struct's fields. Swapping tooltip with title, or the
  // two flags, would still compile. A missing id becomes empty here and new_icon replaces it.
  return PageTraySettings{id.value().value_or(""), std::move(icon).value(), menu.value(),
                          tooltip.value(), title.value(), visible.value(), left_click.value()};
}

Result<json> new_icon(ResourceTable& table, const PageArgs& args, const PageCall& call,
                      const TrayIconMaker& make) {
  RUVO_TRY_VALUE(settings, settings_of(table, args));
  // An empty id matches no icon made here, since each gets a non-empty one below.
  if (tray_icon_by_id(table, settings.id)) {
    return failure("a tray icon with the id \"" + settings.id + "\" already exists");
  }
  // Checked before the icon appears in the status area, not after.
  if (table.size() >= max_resources_per_window) return failure(too_many_resources_text());
  // For example, a next_id() of 7 gives "tray-7".
  if (settings.id.empty()) settings.id = "tray-" + std::to_string(table.next_id());
  // The settings are moved away here, so nothing after this line may read them.
  RUVO_TRY_VALUE(icon, make(call.window_label, std::move(settings)));
  RUVO_TRY_VALUE(rid, table.add(icon));
  return json(rid);
}

// Registers a setter that changes one field of the icon's settings.
template <typename Write>
void add_setter(CommandDispatch& dispatch, const char* command, const ResourceTableOf& table_of,
                Write write) {
  // The command runs long after add_setter has returned, so `write` is captured by value.
  add_table_command(
      dispatch, service, command, table_of,
      [write](ResourceTable& table, const PageArgs& args, const PageCall&) -> Result<json> {
        RUVO_TRY_VALUE(icon, icon_of(table, args));
        // A copy, so a failing `write` leaves the icon's own settings untouched; change() stores
        // the new ones when it succeeds.
        PageTraySettings settings = icon->settings();
        RUVO_TRY(write(table, args, settings));
        RUVO_TRY(icon->change(std::move(settings)));
        return json();
      });
}

void add_setters(CommandDispatch& dispatch, const ResourceTableOf& table_of) {
  add_setter(dispatch, "set_icon", table_of,
             [](ResourceTable& table, const PageArgs& args, PageTraySettings& settings) -> Result<> {
               RUVO_TRY_VALUE(icon, optional_image(table, args));
               settings.icon = std::move(icon);
               return success();
             });
  add_setter(dispatch, "set_menu", table_of,
             [](ResourceTable& table, const PageArgs& args, PageTraySettings& settings) -> Result<> {
               RUVO_TRY_VALUE(menu, optional_menu(table, args));
               // Without a menu argument this is null, which takes the icon's menu away.
               settings.menu = menu;
               return success();
             });
  // This helper may capture by reference because it is used only inside add_setters. The setter it
  // registers lives on, so that one copies `key` and `field`.
  const auto text = [&](const char* command, const char* key,
                        std::optional<std::string> PageTraySettings::*field) {
    add_setter(dispatch, command, table_of,
               [key, field](ResourceTable&, const PageArgs& args, PageTraySettings& settings) -> Result<> {
                 RUVO_TRY_VALUE(value, args.optional_string(key));
                 settings.*field = std::move(value);
                 return success();
               });
  };
  text("set_tooltip", "tooltip", &PageTraySettings::tooltip);
  text("set_title", "title", &PageTraySettings::title);
  const auto boolean = [&](const char* command, const char* key, bool PageTraySettings::*field) {
    add_setter(dispatch, command, table_of,
               [key, field](ResourceTable&, const PageArgs& args, PageTraySettings& settings) -> Result<> {
                 RUVO_TRY_VALUE(value, args.boolean(key));
                 // A null field marks a setting with no effect here: the value's type is still
                 // checked, then the value is dropped.
                 if (field) settings.*field = value;
                 return success();
               });
  };
  boolean("set_visible", "visible", &PageTraySettings::visible);
  boolean("set_show_menu_on_left_click", "menu_on_left_click", &PageTraySettings::menu_on_left_click);
  // A mask image that follows the status area's colours is a macOS idea; the host draws colours.
  boolean("set_icon_as_template", "as_template", nullptr);
  add_setter(dispatch, "set_temp_dir_path", table_of,
             [](ResourceTable&, const PageArgs& args, PageTraySettings&) -> Result<> {
               // Images go to the host as pixels, never through files.
               RUVO_TRY_VALUE(path, args.optional_string("path"));
               return success();
             });
}

}  // namespace

std::shared_ptr<PageTrayIcon> tray_icon_by_id(const ResourceTable& table, const std::string& id) {
  for (const auto& [rid, object] : table.objects()) {
    // The table holds resources of other kinds too; the cast gives null for those and the scan
    // moves on.
    auto icon = std::dynamic_pointer_cast<PageTrayIcon>(object);
    if (icon && icon->settings().id == id) return icon;
  }
  return nullptr;
}

void add_tray_commands(CommandDispatch& dispatch, TrayServiceParts parts) {
  add_table_command(dispatch, service, "new", parts.table_of,
                    [make = parts.make](ResourceTable& table, const PageArgs& args,
                                        const PageCall& call) {
                      return new_icon(table, args, call, make);
                    });
  add_table_command(dispatch, service, "get_by_id", parts.table_of,
                    [](ResourceTable& table, const PageArgs& args, const PageCall&) -> Result<json> {
                      RUVO_TRY_VALUE(id, args.string("id"));
                      const auto icon = tray_icon_by_id(table, id);
                      // An unknown id is no failure here: the page gets null, whereas remove_by_id
                      // fails for it.
                      return icon ? json(table.id_of(*icon)) : json();
                    });
  add_table_command(dispatch, service, "remove_by_id", parts.table_of,
                    [](ResourceTable& table, const PageArgs& args, const PageCall&) -> Result<json> {
                      RUVO_TRY_VALUE(id, args.string("id"));
                      // This pointer keeps the icon alive through close(), so the icon is
                      // destroyed no earlier than the end of this command.
                      const auto icon = tray_icon_by_id(table, id);
                      if (!icon) return failure("there is no tray icon with the id \"" + id + "\"");
                      (void)table.close(table.id_of(*icon));
                      return json();
                    });
  add_setters(dispatch, parts.table_of);
}

}  // namespace ruvo
