#include "launcher/hand_over.h"

#include <cstdlib>
#include <cstring>

#include "launcher/gio_library.h"

namespace ruvo::launcher {
namespace {

// What a GtkApplication started again sends with its activation: the current folder and the
// desktop's startup-notification token, when this start was given one. Floating.
GVariant* activation_platform_data(const GioLibrary& gio) {
  GVariantBuilder data;
  gio.variant_builder_init(&data, G_VARIANT_TYPE_VARDICT);
  char* folder = gio.get_current_dir();
  gio.variant_builder_add(&data, "{sv}", "cwd", gio.variant_new_bytestring(folder));
  gio.free(folder);
  // The running instance completes the desktop's startup notification with the token, and the
  // window manager lets it take the focus for this start.
  const char* token = std::getenv("DESKTOP_STARTUP_ID");
  if (token && *token != '\0' && gio.utf8_validate(token, -1, nullptr)) {
    gio.variant_builder_add(&data, "{sv}", "desktop-startup-id", gio.variant_new_string(token));
  }
  return gio.variant_builder_end(&data);
}

}  // namespace

bool application_object_path(const char* identifier, char (&path)[object_path_size]) {
  const std::size_t length = std::strlen(identifier);
  if (length + 2 > object_path_size) return false;
  path[0] = '/';
  for (std::size_t i = 0; i < length; ++i) {
    const char c = identifier[i];
    path[i + 1] = c == '.' ? '/' : c == '-' ? '_' : c;
  }
  path[length + 1] = '\0';
  return true;
}

bool activate_running_instance(const char* identifier) {
  char path[object_path_size];
  GioLibrary gio;
  if (!application_object_path(identifier, path) || !load_gio(gio)) return false;
  GDBusConnection* bus = gio.bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  // Never starts an instance through the bus: with no instance running, this start becomes one.
  GVariant* answer = gio.dbus_connection_call_sync(
      bus, identifier, path, "org.gtk.Application", "Activate",
      gio.variant_new("(@a{sv})", activation_platform_data(gio)), nullptr,
      G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr);
  const bool activated = answer != nullptr;
  if (answer) gio.variant_unref(answer);
  gio.object_unref(bus);
  return activated;
}

}  // namespace ruvo::launcher
