#include "platform/gtk/drawing_decision.h"

#include <algorithm>
#include <array>

namespace ruvo::gtk {
namespace {

bool is_set(const char* value) { return value && std::string_view(value) != "0"; }

}  // namespace

DrawingOverride drawing_override(const char* disable_compositing, const char* force_compositing) {
  if (is_set(disable_compositing)) return DrawingOverride::unaccelerated;
  if (is_set(force_compositing)) return DrawingOverride::accelerated;
  return DrawingOverride::none;
}

bool is_graphics_device(std::string_view driver) {
  // vgem and vkms are the kernel's virtual devices: buffers in memory, no engine to draw with.
  constexpr std::array<std::string_view, 2> virtual_drivers{"vgem", "vkms"};
  return !driver.empty() &&
         std::find(virtual_drivers.begin(), virtual_drivers.end(), driver) == virtual_drivers.end();
}

Drawing decide_drawing(const MachineFacts& facts, DrawingOverride override) {
  if (override == DrawingOverride::accelerated) return Drawing::accelerated;
  if (override == DrawingOverride::unaccelerated) return Drawing::unaccelerated;
  const bool device =
      std::any_of(facts.render_drivers.begin(), facts.render_drivers.end(),
                  [](const std::string& driver) { return is_graphics_device(driver); });
  // An X server without DRI3 (Xvfb, or one on another machine) leaves OpenGL to Mesa's software
  // renderer whatever the machine holds; a Wayland client opens the device itself.
  const bool display_reaches_device = facts.display == DisplayKind::wayland ||
                                      (facts.display == DisplayKind::x11 && facts.x11_has_dri3);
  return device && display_reaches_device ? Drawing::accelerated : Drawing::unaccelerated;
}

}  // namespace ruvo::gtk
