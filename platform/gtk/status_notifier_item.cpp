/*
 * Puts one icon in the status area by serving it as a D-Bus object that a host reads and clicks.
 * export_item publishes the object, then asks for a bus name and watches for the watcher; both
 * answers come later through the main loop, and register_with_watcher sends once both are in.
 * Hosts then pull state through property(), while update() swaps the settings and signals which
 * values to read again. Host calls arrive in the handlers of interface(), which pass them to the
 * two callbacks. The bus callbacks hold a plain pointer to the item, so its destructor has to end
 * the watch and the name ownership.
 */
#include "platform/gtk/status_notifier_item.h"

#include <unistd.h>

#include <iostream>
#include <utility>

#include "platform/gtk/dbus_interfaces.h"
#include "platform/gtk/native_menus/screen_menu.h"
#include "platform/gtk/status_icon_pixmaps.h"

namespace ruvo::gtk {
namespace {

constexpr const char* item_path = "/StatusNotifierItem";
constexpr const char* watcher_name = "org.kde.StatusNotifierWatcher";
constexpr const char* watcher_path = "/StatusNotifierWatcher";

// Parsed at the first call and kept for the life of the process, because the items share it as the
// description of their exported objects.
GDBusInterfaceInfo* interface_info() {
  static GDBusInterfaceInfo* info = interface_from_xml(dbus_interfaces::status_notifier_item.data());
  return info;
}

// Gives width, height and bytes for each image. An empty list still yields an array of the right
// type.
GVariant* pixmap_array(const std::vector<Image>& images) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
  for (const Image& image : images) {
    const std::vector<std::uint8_t> argb = argb32_network_order(image);
    // The bytes are copied into the variant, so `argb` may go at the end of each turn. `@ay` below
    // inserts that variant as it is, and the builder takes over its floating reference.
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
    g_variant_builder_add(&builder, "(ii@ay)", static_cast<gint32>(image.width),
                          static_cast<gint32>(image.height), bytes);
  }
  return g_variant_builder_end(&builder);
}

// With no children to take a type from, the element type has to be given.
GVariant* no_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

// Each item of the process has a name of its own on the bus: the host tells them apart by it.
std::string next_bus_name() {
  // One counter serves the whole process: process 4242 gives names ending in -4242-1, then
  // -4242-2. It has no lock, so items have to be made on one thread.
  static unsigned items = 0;
  return "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++items);
}

TrayIconEvent click(MouseButton button) {
  return {TrayIconEventKind::click, button, MouseButtonState::released};
}

}  // namespace

// Moves alpha from last to first: the RGBA pixel 10, 20, 30, 255 becomes 255, 10, 20, 30. Bytes
// are placed one by one, so the result does not depend on the machine's byte order. The loop stops
// before an incomplete last pixel, whose bytes stay zero.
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
    GDBusConnection* connection, Settings settings, Clicked on_click, MenuAsked on_menu_asked) {
  if (!settings.icon.well_formed()) {
    return failure("the status-area icon's image has " + std::to_string(settings.icon.rgba.size()) +
                   " bytes, not 4 for each of its " + std::to_string(settings.icon.width) + " x " +
                   std::to_string(settings.icon.height) + " pixels");
  }
  std::unique_ptr<StatusNotifierItem> item(
      new StatusNotifierItem(connection, std::move(settings), std::move(on_click),
                             std::move(on_menu_asked)));
  // The object goes on the bus before the name is asked for, so whoever learns the name finds
  // something to read. On failure the item is destroyed with both ids still 0.
  auto exported = DBusObject::export_object(connection, item_path, item->interface(),
                                            "the status-area icon");
  if (!exported) return std::move(exported).take_error();
  item->exported_ = std::move(exported).value();
  // The name is the item's address for the watcher; the watcher may come and go, as a panel
  // that restarts does, and each time it comes the item registers again.
  item->name_owner_ = g_bus_own_name_on_connection(
      connection, item->bus_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, on_name_acquired,
      nullptr, item.get(), nullptr);
  item->watcher_watch_ = g_bus_watch_name_on_connection(
      connection, watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE, on_watcher_appeared,
      on_watcher_vanished, item.get(), nullptr);
  // The bus callbacks keep the raw pointer; moving the unique_ptr out leaves the item at the same
  // address.
  return item;
}

StatusNotifierItem::StatusNotifierItem(GDBusConnection* connection, Settings settings,
                                       Clicked on_click, MenuAsked on_menu_asked)
    : connection_(GObjectPtr<GDBusConnection>::add_ref(connection)),
      settings_(std::move(settings)),
      on_click_(std::move(on_click)),
      // Where no menu can be placed on the screen, the host draws the exported one instead.
      on_menu_asked_(ScreenMenu::available() ? std::move(on_menu_asked) : MenuAsked{}),
      bus_name_(next_bus_name()),
      cancellable_(GObjectPtr<GCancellable>::adopt(g_cancellable_new())) {}

StatusNotifierItem::~StatusNotifierItem() {
  g_cancellable_cancel(cancellable_.get());
  // Without this, a watcher that comes or goes later would call back into a freed item.
  if (watcher_watch_ != 0) g_bus_unwatch_name(watcher_watch_);
  if (name_owner_ != 0) g_bus_unown_name(name_owner_);
}

void StatusNotifierItem::register_with_watcher() {
  // The name and the watcher can arrive in either order: the first stops here and the second
  // sends. A watcher that restarts clears and sets `watcher_present_`, which sends the same name
  // again.
  if (!name_acquired_ || !watcher_present_) return;
  call_dbus_method(connection_.get(), watcher_name, watcher_path, watcher_name,
                   "RegisterStatusNotifierItem", g_variant_new("(s)", bus_name_.c_str()), -1,
                   cancellable_.get(), [](Result<VariantPtr> reply) {
                     // Nothing to retry: the next watcher that appears gets the registration.
                     if (!reply) {
                       std::cerr << "the status-area host refused the icon: " << reply.error()
                                 << std::endl;
                     }
                   });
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

// Answers one property read with a new floating variant, or null for a name not listed here.
GVariant* StatusNotifierItem::property(const std::string& name) const {
  if (name == "Category") return g_variant_new_string("ApplicationStatus");
  if (name == "Id") return g_variant_new_string(settings_.id.c_str());
  if (name == "Title") return g_variant_new_string(settings_.title.c_str());
  if (name == "Status") return g_variant_new_string(settings_.visible ? "Active" : "Passive");
  if (name == "WindowId") return g_variant_new_int32(0);
  if (name == "IconPixmap") return pixmap_array(pixmaps());
  if (name == "IconName") return g_variant_new_string(settings_.icon_name.c_str());
  if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") return no_pixmaps();
  if (name == "IconThemePath" || name == "OverlayIconName" ||
      name == "AttentionIconName" || name == "AttentionMovieName") {
    return g_variant_new_string("");
  }
  if (name == "ToolTip") {
    // The fields are icon name, icon pixmaps, title and text; the tooltip goes in as the title.
    return g_variant_new("(s@a(iiay)ss)", "", no_pixmaps(), settings_.tooltip.c_str(), "");
  }
  if (name == "ItemIsMenu") {
    // Also true when `on_menu_asked_` is empty, as the constructor leaves it where ScreenMenu is
    // not available.
    return g_variant_new_boolean(settings_.item_is_menu || !on_menu_asked_);
  }
  if (name == "Menu") return g_variant_new_object_path(settings_.menu_path.c_str());
  return nullptr;
}

const std::vector<Image>& StatusNotifierItem::pixmaps() const {
  // An empty result is kept too, so scaling runs once for an image until update() drops it.
  if (!pixmaps_) pixmaps_ = status_icon_images(settings_.icon);
  return *pixmaps_;
}

void StatusNotifierItem::update(Settings settings) {
  settings.id = settings_.id;
  settings.menu_path = settings_.menu_path;
  const auto changed = [&](const char* signal, bool differs) {
    if (!differs) return;
    g_dbus_connection_emit_signal(connection_.get(), nullptr, item_path, "org.kde.StatusNotifierItem",
                                  signal, nullptr, nullptr);
  };
  // The new settings are in place before a signal goes out: the signals sent through `changed`
  // carry no value, so a host has to read the property again.
  const Settings before = std::exchange(settings_, std::move(settings));
  changed("NewTitle", before.title != settings_.title);
  changed("NewToolTip", before.tooltip != settings_.tooltip);
  // A 2 x 8 and a 4 x 4 image both have 64 bytes, so equal bytes do not prove an equal shape.
  // Width settles it: with the byte count it fixes the height of a well-formed image.
  const bool new_image =
      before.icon.rgba != settings_.icon.rgba || before.icon.width != settings_.icon.width;
  // Dropped before NewIcon is sent, or the next read would return the old image's sizes.
  if (new_image) pixmaps_.reset();
  changed("NewIcon", new_image || before.icon_name != settings_.icon_name);
  if (before.visible != settings_.visible) {
    g_dbus_connection_emit_signal(connection_.get(), nullptr, item_path, "org.kde.StatusNotifierItem",
                                  "NewStatus",
                                  g_variant_new("(s)", settings_.visible ? "Active" : "Passive"),
                                  nullptr);
  }
}

DBusObject::Interface StatusNotifierItem::interface() {
  // The answer goes out before the click is handled: what it does may end the process. Activate
  // is the host's left click, released; the host opens the menu itself on a right click, and
  // asks for ContextMenu, at the point where the menu belongs, only when it cannot.
  const auto clicked = [this](MouseButton button) {
    return [this, button](GVariant*, GDBusMethodInvocation* invocation) {
      g_dbus_method_invocation_return_value(invocation, nullptr);
      if (on_click_) on_click_(click(button));
    };
  };
  return {
      .info = interface_info(),
      .methods = {{"Activate", clicked(MouseButton::left)},
                  {"SecondaryActivate", clicked(MouseButton::middle)},
                  {"ContextMenu",
                   [this](GVariant* parameters, GDBusMethodInvocation* invocation) {
                     gint32 x = 0;
                     gint32 y = 0;
                     g_variant_get(parameters, "(ii)", &x, &y);
                     g_dbus_method_invocation_return_value(invocation, nullptr);
                     // The click is reported first, then the menu is asked for at the host's
                     // point.
                     if (on_click_) on_click_(click(MouseButton::right));
                     if (on_menu_asked_) on_menu_asked_(x, y);
                   }},
                  {"Scroll",
                   [](GVariant*, GDBusMethodInvocation* invocation) {
                     // Scrolling has no effect here, but a call left unanswered would keep the
                     // host waiting until it times out.
                     g_dbus_method_invocation_return_value(invocation, nullptr);
                   }}},
      .properties = [this](const std::string& name) { return property(name); },
  };
}

}  // namespace ruvo::gtk
