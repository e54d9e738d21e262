#include "services/tray/tray_commands.h"

#include "services/image/image_commands.h"

namespace ruvo {
namespace {

using nlohmann::json;

constexpr const char* service = "tray";

Result<std::shared_ptr<PageTrayIcon>> icon_of(const ResourceTable& table, const PageArgs& args) {
  auto rid = args.integer("rid");
  if (!rid) return std::move(rid).take_error();
  return table.get<PageTrayIcon>(rid.value(), "a tray icon");
}

Result<std::optional<Image>> optional_image(const ResourceTable& table, const PageArgs& args) {
  if (!args.has("icon")) return std::optional<Image>();
  auto image = image_argument(table, args, "icon");
  if (!image) return std::move(image).take_error();
  return std::optional<Image>(std::move(image).value());
}

Result<std::shared_ptr<PageMenu>> optional_menu(const ResourceTable& table, const PageArgs& args) {
  if (!args.has("menu")) return std::shared_ptr<PageMenu>();
  auto rid = args.integer("menu");
  if (!rid) return std::move(rid).take_error();
  auto menu = table.get<PageMenu>(rid.value(), "a menu");
  if (!menu) return menu;
  if (menu.value()->type != PageMenuKind::menu) {
    return failure(wrong_kind_text(rid.value(), menu.value()->kind(), "a menu"));
  }
  if (auto showable = check_showable(*menu.value()); !showable) {
    return std::move(showable).take_error();
  }
  return menu;
}

Result<bool> flag(const PageArgs& args, const char* key, bool absent) {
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
  if (!id) return std::move(id).take_error();
  if (!icon) return std::move(icon).take_error();
  if (!menu) return std::move(menu).take_error();
  if (!tooltip) return std::move(tooltip).take_error();
  if (!title) return std::move(title).take_error();
  if (!visible) return std::move(visible).take_error();
  if (!left_click) return std::move(left_click).take_error();
  if (!as_template) return std::move(as_template).take_error();
  if (!temp_dir) return std::move(temp_dir).take_error();
  return PageTraySettings{id.value().value_or(""), std::move(icon).value(), menu.value(),
                          tooltip.value(), title.value(), visible.value(), left_click.value()};
}

Result<json> new_icon(ResourceTable& table, const PageArgs& args, const PageCall& call,
                      const TrayIconMaker& make) {
  auto settings = settings_of(table, args);
  if (!settings) return std::move(settings).take_error();
  if (tray_icon_by_id(table, settings.value().id)) {
    return failure("a tray icon with the id \"" + settings.value().id + "\" already exists");
  }
  // Checked before the icon appears in the status area, not after.
  if (table.size() >= max_resources_per_window) return failure(too_many_resources_text());
  if (settings.value().id.empty()) settings.value().id = "tray-" + std::to_string(table.next_id());
  auto icon = make(call.window_label, std::move(settings).value());
  if (!icon) return std::move(icon).take_error();
  auto rid = table.add(icon.value());
  if (!rid) return std::move(rid).take_error();
  return json(rid.value());
}

// Registers a setter that changes one field of the icon's settings.
template <typename Write>
void add_setter(CommandDispatch& dispatch, const char* command, const ResourceTableOf& table_of,
                Write write) {
  add_table_command(
      dispatch, service, command, table_of,
      [write](ResourceTable& table, const PageArgs& args, const PageCall&) -> Result<json> {
        auto icon = icon_of(table, args);
        if (!icon) return std::move(icon).take_error();
        PageTraySettings settings = icon.value()->settings();
        if (auto written = write(table, args, settings); !written) return std::move(written).take_error();
        if (auto changed = icon.value()->change(std::move(settings)); !changed) {
          return std::move(changed).take_error();
        }
        return json();
      });
}

void add_setters(CommandDispatch& dispatch, const ResourceTableOf& table_of) {
  add_setter(dispatch, "set_icon", table_of,
             [](ResourceTable& table, const PageArgs& args, PageTraySettings& settings) -> Result<> {
               auto icon = optional_image(table, args);
               if (!icon) return std::move(icon).take_error();
               settings.icon = std::move(icon).value();
               return success();
             });
  add_setter(dispatch, "set_menu", table_of,
             [](ResourceTable& table, const PageArgs& args, PageTraySettings& settings) -> Result<> {
               auto menu = optional_menu(table, args);
               if (!menu) return std::move(menu).take_error();
               settings.menu = menu.value();
               return success();
             });
  const auto text = [&](const char* command, const char* key,
                        std::optional<std::string> PageTraySettings::*field) {
    add_setter(dispatch, command, table_of,
               [key, field](ResourceTable&, const PageArgs& args, PageTraySettings& settings) -> Result<> {
                 auto value = args.optional_string(key);
                 if (!value) return std::move(value).take_error();
                 settings.*field = std::move(value).value();
                 return success();
               });
  };
  text("set_tooltip", "tooltip", &PageTraySettings::tooltip);
  text("set_title", "title", &PageTraySettings::title);
  const auto boolean = [&](const char* command, const char* key, bool PageTraySettings::*field) {
    add_setter(dispatch, command, table_of,
               [key, field](ResourceTable&, const PageArgs& args, PageTraySettings& settings) -> Result<> {
                 auto value = args.boolean(key);
                 if (!value) return std::move(value).take_error();
                 if (field) settings.*field = value.value();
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
               auto path = args.optional_string("path");
               if (!path) return std::move(path).take_error();
               return success();
             });
}

}  // namespace

std::shared_ptr<PageTrayIcon> tray_icon_by_id(const ResourceTable& table, const std::string& id) {
  for (const auto& [rid, object] : table.objects()) {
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
                      auto id = args.string("id");
                      if (!id) return std::move(id).take_error();
                      const auto icon = tray_icon_by_id(table, id.value());
                      return icon ? json(table.id_of(*icon)) : json();
                    });
  add_table_command(dispatch, service, "remove_by_id", parts.table_of,
                    [](ResourceTable& table, const PageArgs& args, const PageCall&) -> Result<json> {
                      auto id = args.string("id");
                      if (!id) return std::move(id).take_error();
                      const auto icon = tray_icon_by_id(table, id.value());
                      if (!icon) return failure("there is no tray icon with the id \"" + id.value() + "\"");
                      (void)table.close(table.id_of(*icon));
                      return json();
                    });
  add_setters(dispatch, parts.table_of);
}

}  // namespace ruvo
