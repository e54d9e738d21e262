#include "platform/gtk/drawing_probe.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#ifdef GDK_WINDOWING_X11
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

namespace ruvo::gtk {
namespace {

namespace fs = std::filesystem;

// The driver's name is the last part of the device's `driver` link in sysfs.
std::string render_node_driver(const std::string& node) {
  std::error_code error;
  const fs::path driver =
      fs::read_symlink(fs::path("/sys/class/drm") / node / "device/driver", error);
  return error ? std::string() : driver.filename().string();
}

// Render nodes the program cannot open (not in the device's group) leave OpenGL to software.
std::vector<std::string> render_drivers() {
  std::vector<std::string> drivers;
  std::error_code error;
  // Stepped with an error code: no exception leaves the probe when the folder cannot be read.
  for (fs::directory_iterator entry("/dev/dri", error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string node = entry->path().filename().string();
    if (node.rfind("renderD", 0) != 0) continue;
    if (access(entry->path().c_str(), R_OK | W_OK) != 0) continue;
    drivers.push_back(render_node_driver(node));
  }
  return drivers;
}

}  // namespace

MachineFacts read_machine_facts(GdkDisplay* display) {
  MachineFacts facts;
  facts.render_drivers = render_drivers();
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_DISPLAY(display)) {
    facts.display = DisplayKind::x11;
    int opcode = 0, first_event = 0, first_error = 0;
    facts.x11_has_dri3 = XQueryExtension(gdk_x11_display_get_xdisplay(display), "DRI3", &opcode,
                                         &first_event, &first_error);
  }
#endif
#ifdef GDK_WINDOWING_WAYLAND
  if (GDK_IS_WAYLAND_DISPLAY(display)) facts.display = DisplayKind::wayland;
#endif
  return facts;
}

DrawingOverride read_drawing_override() {
  return drawing_override(std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE"),
                          std::getenv("WEBKIT_FORCE_COMPOSITING_MODE"));
}

}  // namespace ruvo::gtk
