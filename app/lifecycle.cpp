#include "app/lifecycle.h"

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

void bring_main_window_forward(App& app) {
  Window* window = app.get_window(main_window_label);
  if (!window) return;
  (void)window->unminimize();
  (void)window->show();
  (void)window->set_focus();
}

}  // namespace ruvo
