/*
 * Serves one fixed, flat menu over D-Bus. export_menu checks the items and registers the object;
 * from then on GDBus calls on_method_call and on_get_property, and the former asks layout,
 * properties or event for its result. Item numbers tie this together: 0 is the root and n is
 * items_[n - 1], so two items have the numbers 1 and 2. Code that indexes items_ relies on
 * has_item having been asked first. properties and layout return floating variants, which the
 * receiver must take over or release.
 */
#include "platform/gtk/dbus_menu.h"

#include <algorithm>

namespace ruvo::gtk {
namespace {

// GDBus checks calls against this description before they reach on_method_call, so the argument
// types here and the format strings there must change together.
constexpr const char* interface_xml = R"xml(
<node>
  <interface name="com.canonical.dbusmenu">
    <method name="GetLayout">
      <arg type="i" name="parentId" direction="in"/>
      <arg type="i" name="recursionDepth" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="u" name="revision" direction="out"/>
      <arg type="(ia{sv}av)" name="layout" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="a(ia{sv})" name="properties" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="name" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="Event">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="eventId" direction="in"/>
      <arg type="v" name="data" direction="in"/>
      <arg type="u" name="timestamp" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg type="a(isvu)" name="events" direction="in"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg type="i" name="id" direction="in"/>
      <arg type="b" name="needUpdate" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="ai" name="updatesNeeded" direction="out"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg type="a(ia{sv})" name="updatedProps"/>
      <arg type="a(ias)" name="removedProps"/>
    </signal>
    <signal name="LayoutUpdated">
      <arg type="u" name="revision"/>
      <arg type="i" name="parent"/>
    </signal>
    <signal name="ItemActivationRequested">
      <arg type="i" name="id"/>
      <arg type="u" name="timestamp"/>
    </signal>
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
  </interface>
</node>
)xml";

constexpr const char* interface_name = "com.canonical.dbusmenu";
constexpr guint32 protocol_version = 3;
// The layout never changes.
constexpr guint32 layout_revision = 1;

GDBusInterfaceInfo* interface_info() {
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(interface_xml, nullptr);
  return node->interfaces[0];
}

// An underscore marks the next letter as the access key; a literal one is doubled.
std::string escaped_label(const std::string& label) {
  std::string escaped;
  for (const char c : label) {
    escaped += c;
    // Working byte by byte suits UTF-8, as an underscore byte never occurs inside a longer
    // character: "save_as" becomes "save__as".
    if (c == '_') escaped += '_';
  }
  return escaped;
}

// The "&s" format lends pointers into the array; the strings are copied, so the caller may release
// the array afterwards.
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

// Answering uses up the invocation, so callers must return right after this.
void return_unknown_item(GDBusMethodInvocation* invocation, int id) {
  g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.InvalidArgs",
                                             ("no menu item " + std::to_string(id)).c_str());
}

}  // namespace

Result<std::unique_ptr<DBusMenu>> DBusMenu::export_menu(GDBusConnection* connection,
                                                        const std::string& path,
                                                        std::vector<MenuItem> items,
                                                        Clicked on_clicked) {
  // Items are checked before anything is exported. A click is reported by id alone, so an own item
  // without one could not be recognised.
  for (const MenuItem& item : items) {
    if (item.kind != MenuItemKind::own && item.kind != MenuItemKind::separator) {
      return failure("a status-area menu takes only items of the application's own and separators");
    }
    if (item.kind == MenuItemKind::own && item.id.empty()) {
      return failure("the status-area menu item \"" + item.label + "\" has no id");
    }
  }
  // The object must exist first because its address is what GDBus passes back as self; moving the
  // unique_ptr to the caller does not change that address. If registration fails, registration_ is
  // 0 and the destructor has nothing to undo.
  std::unique_ptr<DBusMenu> menu(new DBusMenu(connection, std::move(items), std::move(on_clicked)));
  static const GDBusInterfaceVTable vtable = {on_method_call, on_get_property, nullptr, {}};
  GErrorPtr error;
  menu->registration_ = g_dbus_connection_register_object(
      connection, path.c_str(), interface_info(), &vtable, menu.get(), nullptr, error.out());
  if (menu->registration_ == 0) {
    return failure("cannot export the status-area menu: " + std::string(error.message()));
  }
  return menu;
}

DBusMenu::DBusMenu(GDBusConnection* connection, std::vector<MenuItem> items, Clicked on_clicked)
    : connection_(GObjectPtr<GDBusConnection>::take(connection)),
      items_(std::move(items)),
      on_clicked_(std::move(on_clicked)) {}

// Unregistering keeps GDBus from starting further calls with the address of a destroyed menu.
DBusMenu::~DBusMenu() {
  if (registration_ != 0) g_dbus_connection_unregister_object(connection_.get(), registration_);
}

// Builds the property dictionary of one item, limited to the names in wanted; an empty wanted
// means all of them. id must be 0 or an item's number, as it is not checked here.
GVariant* DBusMenu::properties(int id, const std::vector<std::string>& wanted) const {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  const auto add = [&](const char* name, GVariant* value) {
    if (wanted.empty() || std::find(wanted.begin(), wanted.end(), name) != wanted.end()) {
      g_variant_builder_add(&builder, "{sv}", name, value);
    } else {
      // A value left out is still floating and has no owner; sinking and releasing it frees it.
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
    }
    add("visible", g_variant_new_boolean(TRUE));
  }
  return g_variant_builder_end(&builder);
}

// Describes an item and, for the root, its children. With depth 1 the root lists each item, and
// with 0 it lists none. With -1 the items are called with -2, but their numbers are not 0, so the
// recursion ends there.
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

// False means only that the number is unknown. Events other than a click, and clicks on the root,
// a separator or a disabled item, are accepted and do nothing.
bool DBusMenu::event(int id, const std::string& event_id) {
  if (!has_item(id)) return false;
  if (id == 0 || event_id != "clicked") return true;
  const MenuItem& item = items_[id - 1];
  if (item.kind == MenuItemKind::own && item.enabled && on_clicked_) on_clicked_(item.id);
  return true;
}

void DBusMenu::on_method_call(GDBusConnection*, const char*, const char*, const char*,
                              const char* method, GVariant* parameters,
                              GDBusMethodInvocation* invocation, gpointer self) {
  auto* menu = static_cast<DBusMenu*>(self);
  const std::string name = method;
  if (name == "GetLayout") {
    gint32 parent = 0;
    gint32 depth = 0;
    GVariant* wanted = nullptr;
    g_variant_get(parameters, "(ii@as)", &parent, &depth, &wanted);
    const auto names = strings_of(wanted);
    g_variant_unref(wanted);
    if (!menu->has_item(parent)) return return_unknown_item(invocation, parent);
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(u@(ia{sv}av))", layout_revision,
                                  menu->layout(parent, depth, names)));
  } else if (name == "GetGroupProperties") {
    GVariant* ids = nullptr;
    GVariant* wanted = nullptr;
    g_variant_get(parameters, "(@ai@as)", &ids, &wanted);
    auto requested = ints_of(ids);
    const auto names = strings_of(wanted);
    g_variant_unref(ids);
    g_variant_unref(wanted);
    // An empty list asks for everything, the root included: two items give 0, 1 and 2.
    if (requested.empty()) {
      for (std::size_t id = 0; id <= menu->items_.size(); ++id) requested.push_back(static_cast<int>(id));
    }
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(ia{sv})"));
    for (const int id : requested) {
      // Unknown numbers are left out silently, where GetLayout and GetProperty answer with an
      // error.
      if (menu->has_item(id)) g_variant_builder_add(&builder, "(i@a{sv})", id, menu->properties(id, names));
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &builder));
  } else if (name == "GetProperty") {
    gint32 id = 0;
    const char* property = nullptr;
    g_variant_get(parameters, "(i&s)", &id, &property);
    if (!menu->has_item(id)) return return_unknown_item(invocation, id);
    GVariant* all = menu->properties(id, {property});
    // The lookup returns its own reference, so the dictionary can be freed straight away while
    // value remains. It is null when the item lacks the property, such as "label" on a separator.
    GVariant* value = g_variant_lookup_value(all, property, nullptr);
    g_variant_unref(g_variant_ref_sink(all));
    if (!value) {
      g_dbus_method_invocation_return_dbus_error(
          invocation, "org.freedesktop.DBus.Error.InvalidArgs",
          ("menu item " + std::to_string(id) + " has no property " + property).c_str());
      return;
    }
    // value is not floating, so the tuple adds a reference of its own and the one held here must
    // still be dropped.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
    g_variant_unref(value);
  } else if (name == "Event") {
    gint32 id = 0;
    const char* event_id = nullptr;
    g_variant_get(parameters, "(i&svu)", &id, &event_id, nullptr, nullptr);
    // Copied because event_id points into parameters, which may be gone once the invocation has
    // been answered.
    const std::string event = event_id;
    if (!menu->has_item(id)) return return_unknown_item(invocation, id);
    // The answer goes out first: what the item does may end the process.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    menu->event(id, event);
  } else if (name == "EventGroup") {
    GVariant* events = nullptr;
    g_variant_get(parameters, "(@a(isvu))", &events);
    struct Chosen {
      int id;
      std::string event;
    };
    // Known events are copied out first, then the answer is sent, then they run, in the same order
    // as for a single Event. With two items, the numbers 1, 9, 2 give the errors [9], and 1 and 2
    // run in turn.
    std::vector<Chosen> chosen;
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    GVariantIter iter;
    g_variant_iter_init(&iter, events);
    gint32 id = 0;
    const char* event_id = nullptr;
    while (g_variant_iter_loop(&iter, "(i&svu)", &id, &event_id, nullptr, nullptr)) {
      if (menu->has_item(id)) chosen.push_back({id, event_id});
      else g_variant_builder_add(&errors, "i", id);
    }
    g_variant_unref(events);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
    for (const Chosen& one : chosen) menu->event(one.id, one.event);
  } else if (name == "AboutToShow") {
    // The layout is fixed, so there is no need to fetch it again before the menu opens.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
  } else if (name == "AboutToShowGroup") {
    // An empty array literal has no element type of its own, hence the explicit "@ai".
    g_dbus_method_invocation_return_value(invocation, g_variant_new_parsed("(@ai [], @ai [])"));
  } else {
    g_dbus_method_invocation_return_dbus_error(invocation,
                                               "org.freedesktop.DBus.Error.UnknownMethod",
                                               ("no method " + name).c_str());
  }
}

// The values are the same for each menu, so the self pointer is not used. A null return must come
// with error set, which is how GDBus learns of a failure.
GVariant* DBusMenu::on_get_property(GDBusConnection*, const char*, const char*, const char*,
                                    const char* property, GError** error, gpointer) {
  const std::string name = property;
  if (name == "Version") return g_variant_new_uint32(protocol_version);
  if (name == "TextDirection") return g_variant_new_string("ltr");
  if (name == "Status") return g_variant_new_string("normal");
  if (name == "IconThemePath") return g_variant_new_strv(nullptr, 0);
  // GDBus itself refuses names that interface_xml does not declare, so this is reached only if a
  // property is added there without a branch here.
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
  return nullptr;
}

}  // namespace ruvo::gtk
