#include "platform/gtk/status_notifier_item.h"

#include <unistd.h>

#include <iostream>

namespace ruvo::gtk {
namespace {

constexpr const char* interface_xml = R"xml(
<node>
  <interface name="org.kde.StatusNotifierItem">
    <method name="ContextMenu">
      <arg type="i" name="x" direction="in"/>
      <arg type="i" name="y" direction="in"/>
    </method>
    <method name="Activate">
      <arg type="i" name="x" direction="in"/>
      <arg type="i" name="y" direction="in"/>
    </method>
    <method name="SecondaryActivate">
      <arg type="i" name="x" direction="in"/>
      <arg type="i" name="y" direction="in"/>
    </method>
    <method name="Scroll">
      <arg type="i" name="delta" direction="in"/>
      <arg type="s" name="orientation" direction="in"/>
    </method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus">
      <arg type="s" name="status"/>
    </signal>
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
  </interface>
</node>
)xml";

constexpr const char* item_path = "/StatusNotifierItem";
constexpr const char* watcher_name = "org.kde.StatusNotifierWatcher";
constexpr const char* watcher_path = "/StatusNotifierWatcher";

GDBusInterfaceInfo* interface_info() {
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(interface_xml, nullptr);
  return node->interfaces[0];
}

GVariant* pixmaps(const Image& image) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
  if (image.well_formed()) {
    const std::vector<std::uint8_t> argb = argb32_network_order(image);
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
    g_variant_builder_add(&builder, "(ii@ay)", static_cast<gint32>(image.width),
                          static_cast<gint32>(image.height), bytes);
  }
  return g_variant_builder_end(&builder);
}

GVariant* no_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

TrayIconEvent click(MouseButton button) {
  return {TrayIconEventKind::click, button, MouseButtonState::released};
}

}  // namespace

std::vector<std::uint8_t> argb32_network_order(const Image& image) {
  std::vector<std::uint8_t> argb(image.rgba.size());
  for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
    argb[i] = image.rgba[i + 3];
    argb[i + 1] = image.rgba[i];
    argb[i + 2] = image.rgba[i + 1];
    argb[i + 3] = image.rgba[i + 2];
  }
  return argb;
}

Result<std::unique_ptr<StatusNotifierItem>> StatusNotifierItem::export_item(
    GDBusConnection* connection, Settings settings, Clicked on_click) {
  if (!settings.icon.well_formed()) {
    return failure("the status-area icon's image has " + std::to_string(settings.icon.rgba.size()) +
                   " bytes, not 4 for each of its " + std::to_string(settings.icon.width) + " x " +
                   std::to_string(settings.icon.height) + " pixels");
  }
  std::unique_ptr<StatusNotifierItem> item(
      new StatusNotifierItem(connection, std::move(settings), std::move(on_click)));
  static const GDBusInterfaceVTable vtable = {on_method_call, on_get_property, nullptr, {}};
  GErrorPtr error;
  item->registration_ = g_dbus_connection_register_object(
      connection, item_path, interface_info(), &vtable, item.get(), nullptr, error.out());
  if (item->registration_ == 0) {
    return failure("cannot export the status-area icon: " + std::string(error.message()));
  }
  // The name is the item's address for the watcher; the watcher may come and go, as a panel
  // that restarts does, and each time it comes the item registers again.
  item->name_owner_ = g_bus_own_name_on_connection(
      connection, item->bus_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, on_name_acquired,
      nullptr, item.get(), nullptr);
  item->watcher_watch_ = g_bus_watch_name_on_connection(
      connection, watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE, on_watcher_appeared,
      on_watcher_vanished, item.get(), nullptr);
  return item;
}

StatusNotifierItem::StatusNotifierItem(GDBusConnection* connection, Settings settings,
                                       Clicked on_click)
    : connection_(GObjectPtr<GDBusConnection>::take(connection)),
      settings_(std::move(settings)),
      on_click_(std::move(on_click)),
      bus_name_("org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1"),
      cancellable_(GObjectPtr<GCancellable>::adopt(g_cancellable_new())) {}

StatusNotifierItem::~StatusNotifierItem() {
  g_cancellable_cancel(cancellable_.get());
  if (watcher_watch_ != 0) g_bus_unwatch_name(watcher_watch_);
  if (name_owner_ != 0) g_bus_unown_name(name_owner_);
  if (registration_ != 0) g_dbus_connection_unregister_object(connection_.get(), registration_);
}

void StatusNotifierItem::register_with_watcher() {
  if (!name_acquired_ || !watcher_present_) return;
  g_dbus_connection_call(connection_.get(), watcher_name, watcher_path, watcher_name,
                         "RegisterStatusNotifierItem", g_variant_new("(s)", bus_name_.c_str()),
                         nullptr, G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(), on_registered,
                         nullptr);
}

void StatusNotifierItem::on_registered(GObject* connection, GAsyncResult* result, gpointer) {
  GErrorPtr error;
  GVariant* reply =
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(connection), result, error.out());
  if (reply) {
    g_variant_unref(reply);
    return;
  }
  // Nothing to retry: the next watcher that appears gets the registration again.
  if (!g_error_matches(error.error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    std::cerr << "the status-area host refused the icon: " << error.message() << std::endl;
  }
}

void StatusNotifierItem::on_name_acquired(GDBusConnection*, const char*, gpointer self) {
  auto* item = static_cast<StatusNotifierItem*>(self);
  item->name_acquired_ = true;
  item->register_with_watcher();
}

void StatusNotifierItem::on_watcher_appeared(GDBusConnection*, const char*, const char*,
                                             gpointer self) {
  auto* item = static_cast<StatusNotifierItem*>(self);
  item->watcher_present_ = true;
  item->register_with_watcher();
}

void StatusNotifierItem::on_watcher_vanished(GDBusConnection*, const char*, gpointer self) {
  static_cast<StatusNotifierItem*>(self)->watcher_present_ = false;
}

GVariant* StatusNotifierItem::property(const std::string& name) const {
  if (name == "Category") return g_variant_new_string("ApplicationStatus");
  if (name == "Id") return g_variant_new_string(settings_.id.c_str());
  if (name == "Title") return g_variant_new_string(settings_.title.c_str());
  if (name == "Status") return g_variant_new_string("Active");
  if (name == "WindowId") return g_variant_new_int32(0);
  if (name == "IconPixmap") return pixmaps(settings_.icon);
  if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") return no_pixmaps();
  if (name == "IconThemePath" || name == "IconName" || name == "OverlayIconName" ||
      name == "AttentionIconName" || name == "AttentionMovieName") {
    return g_variant_new_string("");
  }
  if (name == "ToolTip") {
    return g_variant_new("(s@a(iiay)ss)", "", no_pixmaps(), settings_.tooltip.c_str(), "");
  }
  if (name == "ItemIsMenu") return g_variant_new_boolean(settings_.item_is_menu);
  if (name == "Menu") return g_variant_new_object_path(settings_.menu_path.c_str());
  return nullptr;
}

void StatusNotifierItem::on_method_call(GDBusConnection*, const char*, const char*, const char*,
                                        const char* method, GVariant*,
                                        GDBusMethodInvocation* invocation, gpointer self) {
  auto* item = static_cast<StatusNotifierItem*>(self);
  const std::string name = method;
  // The answer goes out first: what the click does may end the process.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  if (!item->on_click_) return;
  // Activate is the host's left click, released; the host opens the menu itself on a right
  // click, and asks for ContextMenu only when it cannot.
  if (name == "Activate") item->on_click_(click(MouseButton::left));
  else if (name == "SecondaryActivate") item->on_click_(click(MouseButton::middle));
  else if (name == "ContextMenu") item->on_click_(click(MouseButton::right));
}

GVariant* StatusNotifierItem::on_get_property(GDBusConnection*, const char*, const char*,
                                              const char*, const char* property, GError** error,
                                              gpointer self) {
  GVariant* value = static_cast<StatusNotifierItem*>(self)->property(property);
  if (!value) {
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
  }
  return value;
}

}  // namespace ruvo::gtk
