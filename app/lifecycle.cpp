#include "app/lifecycle.h"

#include "platform/app.h"
#include "window/main_window.h"

namespace ruvo {

void handle_window_event(Window& window, WindowEvent& event) {
  if (event.kind() != WindowEventKind::close_requested) return;
  // The window stays alive with its page loaded, even when hiding fails. A hidden window comes
  // back through the status-area icon; where the desktop shows none, a minimised one stays in
  // its dash or task list, as an app stays in the Dock.
  if (window.app().status_area_shown()) (void)window.hide();
  else (void)window.minimize();
  event.prevent_close();
}

void handle_run_event(const AppHandle& app, const RunEvent& event) {
  if (event.kind == RunEventKind::reopen) bring_main_window_forward(*app);
}

}  // namespace ruvo
