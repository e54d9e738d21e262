/*
 * Looks the window up afresh on each call; without one, nothing is requested.
 */
#include "window/main_window.h"

namespace ruvo {

void bring_main_window_forward(App& app) {
  Window* window = app.get_window(main_window_label);
  if (!window) return;
  (void)window->unminimize();
  (void)window->show();
  (void)window->set_focus();
}

}  // namespace ruvo
