#include "launcher/hand_over.h"

#include <cstdlib>

#include "base/glib_ptr.h"

namespace ruvo::launcher {

std::string application_object_path(std::string_view identifier) {
  std::string path = "/";
  for (const char c : identifier) path += c == '.' ? '/' : c == '-' ? '_' : c;
  return path;
}

GVariant* activation_platform_data() {
  GVariantBuilder data;
  g_variant_builder_init(&data, G_VARIANT_TYPE_VARDICT);
  GCharPtr folder(g_get_current_dir());
  g_variant_builder_add(&data, "{sv}", "cwd", g_variant_new_bytestring(folder.get()));
  // The running instance completes the desktop's startup notification with the token, and the
  // window manager lets it take the focus for this start.
  const char* token = std::getenv("DESKTOP_STARTUP_ID");
  if (token && *token != '\0' && g_utf8_validate(token, -1, nullptr)) {
    g_variant_builder_add(&data, "{sv}", "desktop-startup-id", g_variant_new_string(token));
  }
  return g_variant_builder_end(&data);
}

Result<> activate_running_instance(std::string_view identifier) {
  GErrorPtr error;
  auto bus = GObjectPtr<GDBusConnection>::adopt(
      g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
  if (!bus) return failure(std::string("no session bus: ") + error.message());
  const std::string name(identifier);
  const std::string path = application_object_path(identifier);
  // Never starts an instance through the bus: with no instance running, this start becomes one.
  auto answer = VariantPtr::adopt(g_dbus_connection_call_sync(
      bus.get(), name.c_str(), path.c_str(), "org.gtk.Application", "Activate",
      g_variant_new("(@a{sv})", activation_platform_data()), nullptr,
      G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, error.out()));
  if (!answer) return failure(std::string("no running instance answered: ") + error.message());
  return success();
}

}  // namespace ruvo::launcher
