// The title-bar overlay service: with it on, the page fills the window and the window's close,
// minimise and maximise buttons sit over its top left corner.
#pragma once

#include <string>

#include "base/result.h"
#include "bridge/dispatch.h"
#include "platform/window.h"

namespace ruvo {

// The overlays of the windows, kept on the application while the service is registered.
class TitleBarOverlays {
 public:
  virtual ~TitleBarOverlays() = default;
  virtual Result<> set_on(const std::string& window_label, bool on) = 0;
  virtual Result<> set_traffic_light_inset(const std::string& window_label, double x,
                                           double y) = 0;
};

// Main thread. Fail where the service is not registered.
Result<> set_title_bar_overlay(Window& window, bool on);
// Places the buttons at x, x + 20, x + 40 in a strip of button height + y, their top edges
// y / 2 + 4 below the window's top edge.
Result<> set_traffic_light_inset(Window& window, double x, double y);

// Registers "plugin:titlebar-overlay|show_snap_overlay" (-> null): Linux desktops have no
// snap-layout overlay to show.
void add_title_bar_overlay_commands(CommandDispatch& dispatch);

}  // namespace ruvo
