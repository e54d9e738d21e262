#include "app/lifecycle.h"

#include "window/main_window.h"

namespace ruvo {

void handle_window_event(Window& window, WindowEvent& event) {
  if (event.kind() != WindowEventKind::close_requested) return;
  // The window stays alive with its page loaded, even when hiding fails.
  (void)window.hide();
  event.prevent_close();
}

void handle_run_event(const AppHandle& app, const RunEvent& event) {
  if (event.kind == RunEventKind::reopen) bring_main_window_forward(*app);
}

}  // namespace ruvo
