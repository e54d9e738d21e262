/*
 * Answers a status-area host's D-Bus calls from a flat list of items. Calls arrive through the
 * table made by `interface`; the methods that name items unpack the arguments, check the ids and
 * reply with properties or a layout built afresh from `items_`. An item's id is its position, so
 * `replace` gives the numbers new meaning, raises the revision and signals the host. Clicks come
 * back through `event` or `event_group`, or straight from the menu that `show_at` opens, and end
 * in `on_clicked_`.
 */
#include "platform/gtk/native_menus/dbus_menu.h"

#include <algorithm>

#include "platform/gtk/dbus_interfaces.h"

namespace ruvo::gtk {
namespace {

constexpr guint32 protocol_version = 3;
constexpr const char* interface_name = "com.canonical.dbusmenu";

// Parsed on the first call and kept for the life of the process, so every exported menu shares one
// description.
GDBusInterfaceInfo* interface_info() {
  static GDBusInterfaceInfo* info = interface_from_xml(dbus_interfaces::dbusmenu.data());
  return info;
}

GVariant* menu_property(const std::string& name) {
  if (name == "Version") return g_variant_new_uint32(protocol_version);
  if (name == "TextDirection") return g_variant_new_string("ltr");
  if (name == "Status") return g_variant_new_string("normal");
  if (name == "IconThemePath") return g_variant_new_strv(nullptr, 0);
  return nullptr;
}

// An underscore marks the next letter as the access key; a literal one is doubled.
std::string escaped_label(const std::string& label) {
  std::string escaped;
  for (const char c : label) {
    escaped += c;
    if (c == '_') escaped += '_';
  }
  return escaped;
}

std::vector<std::string> strings_of(GVariant* array) {
  std::vector<std::string> strings;
  GVariantIter iter;
  g_variant_iter_init(&iter, array);
  const char* text = nullptr;
  while (g_variant_iter_loop(&iter, "&s", &text)) strings.emplace_back(text);
  return strings;
}

std::vector<int> ints_of(GVariant* array) {
  std::vector<int> ints;
  GVariantIter iter;
  g_variant_iter_init(&iter, array);
  gint32 value = 0;
  while (g_variant_iter_next(&iter, "i", &value)) ints.push_back(value);
  return ints;
}

// Answering uses up `invocation`, so the caller must return at once and not answer again.
void return_unknown_item(GDBusMethodInvocation* invocation, int id) {
  g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.InvalidArgs",
                                             ("no menu item " + std::to_string(id)).c_str());
}

// Run by both `export_menu` and `replace` before anything changes. `properties` relies on it when
// it treats whatever is not a separator as an own item, and a click is reported by the id required
// here.
Result<> check_items(const std::vector<MenuItem>& items) {
  for (const MenuItem& item : items) {
    if (item.kind != MenuItemKind::own && item.kind != MenuItemKind::separator) {
      return failure("a status-area menu takes only items of the application's own and separators");
    }
    if (item.kind == MenuItemKind::own && item.id.empty()) {
      return failure("the status-area menu item \"" + item.label + "\" has no id");
    }
  }
  return success();
}

}  // namespace

Result<std::unique_ptr<DBusMenu>> DBusMenu::export_menu(GDBusConnection* connection,
                                                        const std::string& path,
                                                        std::vector<MenuItem> items,
                                                        Clicked on_clicked) {
  RUVO_TRY(check_items(items));
  // The table's lambdas capture the object's address, so it must be in its final place on the heap
  // before it is exported.
  std::unique_ptr<DBusMenu> menu(
      new DBusMenu(connection, path, std::move(items), std::move(on_clicked)));
  auto exported =
      DBusObject::export_object(connection, path, menu->interface(), "the status-area menu");
  if (!exported) return std::move(exported).take_error();
  menu->exported_ = std::move(exported).value();
  return menu;
}

DBusMenu::DBusMenu(GDBusConnection* connection, std::string path, std::vector<MenuItem> items,
                   Clicked on_clicked)
    : connection_(connection),
      path_(std::move(path)),
      items_(std::move(items)),
      on_clicked_(std::move(on_clicked)) {}

// Members go in reverse order of declaration: the shown menu and the exported object are gone
// before the handler and items that their callbacks use.
DBusMenu::~DBusMenu() = default;

Result<> DBusMenu::replace(std::vector<MenuItem> items) {
  RUVO_TRY(check_items(items));
  items_ = std::move(items);
  ++revision_;
  // Hosts that cache the items' properties refresh them from the first signal, and read the
  // whole layout again on the second.
  GVariantBuilder updated;
  g_variant_builder_init(&updated, G_VARIANT_TYPE("a(ia{sv})"));
  for (std::size_t id = 1; id <= items_.size(); ++id) {
    g_variant_builder_add(&updated, "(i@a{sv})", static_cast<gint32>(id),
                          properties(static_cast<int>(id), {}));
  }
  // Left empty, with its type given so that an empty array can be built: dropped items and
  // properties are covered when the host reads the layout again.
  GVariantBuilder removed;
  g_variant_builder_init(&removed, G_VARIANT_TYPE("a(ias)"));
  g_dbus_connection_emit_signal(connection_, nullptr, path_.c_str(), interface_name,
                                "ItemsPropertiesUpdated",
                                g_variant_new("(a(ia{sv})a(ias))", &updated, &removed), nullptr);
  // Parent 0 stands for the whole menu. After the first `replace` the signal carries revision 2,
  // the number `get_layout` then answers with.
  g_dbus_connection_emit_signal(connection_, nullptr, path_.c_str(), interface_name,
                                "LayoutUpdated", g_variant_new("(ui)", revision_, 0), nullptr);
  return success();
}

// Gives a floating variant that the caller must pass on or sink. `id` must have passed `has_item`;
// an empty `wanted` means every property.
GVariant* DBusMenu::properties(int id, const std::vector<std::string>& wanted) const {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  const auto add = [&](const char* name, GVariant* value) {
    if (wanted.empty() || std::find(wanted.begin(), wanted.end(), name) != wanted.end()) {
      g_variant_builder_add(&builder, "{sv}", name, value);
    } else {
      // The builder has not taken over a value that is left out; sinking and then releasing it
      // frees it.
      g_variant_unref(g_variant_ref_sink(value));
    }
  };
  if (id == 0) {
    add("children-display", g_variant_new_string("submenu"));
  } else {
    const MenuItem& item = items_[id - 1];
    if (item.kind == MenuItemKind::separator) {
      add("type", g_variant_new_string("separator"));
    } else {
      add("label", g_variant_new_string(escaped_label(item.label).c_str()));
      add("enabled", g_variant_new_boolean(item.enabled));
      // An unset `checked` adds neither toggle property, so the item is not checkable; false gives
      // state 0 and true gives 1.
      if (item.checked) {
        add("toggle-type", g_variant_new_string("checkmark"));
        add("toggle-state", g_variant_new_int32(*item.checked ? 1 : 0));
      }
    }
    add("visible", g_variant_new_boolean(TRUE));
  }
  return g_variant_builder_end(&builder);
}

// Recursion goes one level at most: depth -1 on the root visits the items with -2, and they stop
// because their id is not 0. Depth 0 gives the root with an empty list.
GVariant* DBusMenu::layout(int id, int depth, const std::vector<std::string>& wanted) const {
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  // A negative depth asks for every level; items have no children of their own.
  if (id == 0 && depth != 0) {
    for (std::size_t child = 1; child <= items_.size(); ++child) {
      g_variant_builder_add(&children, "v", layout(static_cast<int>(child), depth - 1, wanted));
    }
  }
  return g_variant_new("(i@a{sv}av)", id, properties(id, wanted), &children);
}

// The id is checked again although both callers have done so, since an earlier click in the same
// group may have replaced the items with fewer. Events other than a click, and clicks on the root,
// a separator or a disabled item, count as handled but do nothing.
bool DBusMenu::handle_event(int id, const std::string& event_id) {
  if (!has_item(id)) return false;
  if (id == 0 || event_id != "clicked") return true;
  const MenuItem& item = items_[id - 1];
  if (item.kind == MenuItemKind::own && item.enabled && on_clicked_) on_clicked_(item.id);
  return true;
}

void DBusMenu::show_at(int x, int y) {
  if (items_.empty()) return;
  // The menu reports the chosen item's own id, so no number has to be looked up and `handle_event`
  // is not needed; disabled items are insensitive there.
  shown_.show(items_, x, y, [this](const std::string& id) {
    if (on_clicked_) on_clicked_(id);
  });
}

void DBusMenu::get_layout(GVariant* parameters, GDBusMethodInvocation* invocation) const {
  gint32 parent = 0;
  gint32 depth = 0;
  GVariant* wanted = nullptr;
  g_variant_get(parameters, "(ii@as)", &parent, &depth, &wanted);
  const auto names = strings_of(VariantPtr::adopt(wanted).get());
  // With three items, parent 2 is answered with that item and no children, parent 4 with an error.
  if (!has_item(parent)) return return_unknown_item(invocation, parent);
  g_dbus_method_invocation_return_value(
      invocation, g_variant_new("(u@(ia{sv}av))", revision_, layout(parent, depth, names)));
}

void DBusMenu::get_group_properties(GVariant* parameters,
                                    GDBusMethodInvocation* invocation) const {
  GVariant* ids = nullptr;
  GVariant* wanted = nullptr;
  g_variant_get(parameters, "(@ai@as)", &ids, &wanted);
  auto requested = ints_of(VariantPtr::adopt(ids).get());
  const auto names = strings_of(VariantPtr::adopt(wanted).get());
  // No ids means all of them, the root's 0 included.
  if (requested.empty()) {
    for (std::size_t id = 0; id <= items_.size(); ++id) requested.push_back(static_cast<int>(id));
  }
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(ia{sv})"));
  for (const int id : requested) {
    // Ids without an item are left out; the rest are still answered.
    if (has_item(id)) g_variant_builder_add(&builder, "(i@a{sv})", id, properties(id, names));
  }
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &builder));
}

void DBusMenu::get_property(GVariant* parameters, GDBusMethodInvocation* invocation) const {
  gint32 id = 0;
  const char* property = nullptr;
  g_variant_get(parameters, "(i&s)", &id, &property);
  if (!has_item(id)) return return_unknown_item(invocation, id);
  // Asking for one name leaves a dictionary of one entry or none, so "toggle-state" on an item
  // without a checkmark is an error. The floating result is sunk to make a reference for `adopt`
  // to take over.
  const auto all = VariantPtr::adopt(g_variant_ref_sink(properties(id, {property})));
  const auto value = VariantPtr::adopt(g_variant_lookup_value(all.get(), property, nullptr));
  if (!value) {
    g_dbus_method_invocation_return_dbus_error(
        invocation, "org.freedesktop.DBus.Error.InvalidArgs",
        ("menu item " + std::to_string(id) + " has no property " + property).c_str());
    return;
  }
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value.get()));
}

void DBusMenu::event(GVariant* parameters, GDBusMethodInvocation* invocation) {
  gint32 id = 0;
  const char* event_id = nullptr;
  g_variant_get(parameters, "(i&svu)", &id, &event_id, nullptr, nullptr);
  // Copied because `event_id` points into the parameters, which may go with the invocation once it
  // is answered.
  const std::string event = event_id;
  if (!has_item(id)) return return_unknown_item(invocation, id);
  // The answer goes out first: what the item does may end the process.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  handle_event(id, event);
}

// Sorts, answers, then acts. With three items, events for 2 and 9 get a reply listing 9 as an
// error, and only then is the event for 2 handled.
void DBusMenu::event_group(GVariant* parameters, GDBusMethodInvocation* invocation) {
  GVariant* group = nullptr;
  g_variant_get(parameters, "(@a(isvu))", &group);
  const auto events = VariantPtr::adopt(group);
  struct Chosen {
    int id;
    std::string event;
  };
  std::vector<Chosen> chosen;
  GVariantBuilder errors;
  g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
  GVariantIter iter;
  g_variant_iter_init(&iter, events.get());
  gint32 id = 0;
  const char* event_id = nullptr;
  while (g_variant_iter_loop(&iter, "(i&svu)", &id, &event_id, nullptr, nullptr)) {
    if (has_item(id)) chosen.push_back({id, event_id});
    else g_variant_builder_add(&errors, "i", id);
  }
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
  for (const Chosen& one : chosen) handle_event(one.id, one.event);
}

// The lambdas hold a bare `this`, so the exported object must not outlive the menu, which owns it
// through `exported_`.
DBusObject::Interface DBusMenu::interface() {
  return {
      .info = interface_info(),
      .methods =
          {{"GetLayout",
            [this](GVariant* parameters, GDBusMethodInvocation* invocation) {
              get_layout(parameters, invocation);
            }},
           {"GetGroupProperties",
            [this](GVariant* parameters, GDBusMethodInvocation* invocation) {
              get_group_properties(parameters, invocation);
            }},
           {"GetProperty",
            [this](GVariant* parameters, GDBusMethodInvocation* invocation) {
              get_property(parameters, invocation);
            }},
           {"Event",
            [this](GVariant* parameters, GDBusMethodInvocation* invocation) {
              event(parameters, invocation);
            }},
           {"EventGroup",
            [this](GVariant* parameters, GDBusMethodInvocation* invocation) {
              event_group(parameters, invocation);
            }},
           // Every change is announced when it is made, so nothing needs updating before the
           // menu is shown.
           {"AboutToShow",
            [](GVariant*, GDBusMethodInvocation* invocation) {
              g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
            }},
           {"AboutToShowGroup",
            [](GVariant*, GDBusMethodInvocation* invocation) {
              // The type annotations are needed because an empty array literal has no element type
              // of its own.
              g_dbus_method_invocation_return_value(invocation,
                                                    g_variant_new_parsed("(@ai [], @ai [])"));
            }}},
      .properties = menu_property,
  };
}

}  // namespace ruvo::gtk
