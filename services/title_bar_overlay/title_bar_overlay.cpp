/*
 * Passes overlay changes for a window on to the TitleBarOverlays kept as state on its application,
 * with the window's label as the key.
 */
#include "services/title_bar_overlay/title_bar_overlay.h"

#include "platform/app.h"
#include "platform/app_config.h"

namespace ruvo {
namespace {

constexpr const char* not_registered_text = "the title-bar overlay service is not registered";

}  // namespace

Result<> set_title_bar_overlay(Window& window, bool on) {
  // Null until a backend puts its overlays on the application; the caller then gets a failure, not
  // a silent no-op.
  auto* overlays = window.app().state<TitleBarOverlays>();
  if (!overlays) return failure(not_registered_text);
  return overlays->set_on(window.label(), on);
}

Result<> set_traffic_light_inset(Window& window, double x, double y) {
  auto* overlays = window.app().state<TitleBarOverlays>();
  if (!overlays) return failure(not_registered_text);
  return overlays->set_traffic_light_inset(window.label(), x, y);
}

void add_title_bar_overlay_commands(CommandDispatch& dispatch) {
  dispatch.add(service_names::title_bar_overlay, "show_snap_overlay",
               [](PageCall call) { call.reply(Answer::success()); });
}

}  // namespace ruvo
