// Whether the web engine composites its layers through OpenGL or draws on the processor alone,
// decided from facts about the machine that are cheap to read at start.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ruvo::gtk {

enum class Drawing { accelerated, unaccelerated };

enum class DisplayKind { x11, wayland, other };

// What a person asked for through the engine's own environment variables.
enum class DrawingOverride { none, accelerated, unaccelerated };

struct MachineFacts {
  // The kernel driver of each DRM render node the program may open; an empty name when the
  // node has none.
  std::vector<std::string> render_drivers;
  DisplayKind display = DisplayKind::other;
  bool x11_has_dri3 = false;
};

// The override set by WEBKIT_DISABLE_COMPOSITING_MODE and WEBKIT_FORCE_COMPOSITING_MODE (null
// when unset). The engine takes any value but "0" as set, and disabling wins over forcing.
DrawingOverride drawing_override(const char* disable_compositing, const char* force_compositing);

// A render node's driver drives a graphics device, rather than a virtual one that draws on
// the processor or nothing at all.
bool is_graphics_device(std::string_view driver);

// Acceleration only where OpenGL would run on a graphics device: a software renderer composites
// on the same processor at a cost of tens of MiB in the web process.
Drawing decide_drawing(const MachineFacts& facts, DrawingOverride override);

}  // namespace ruvo::gtk
