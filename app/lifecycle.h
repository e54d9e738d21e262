// The window's and the application's lifecycle: a close request hides the window (minimises
// it while the desktop shows no status-area icons), starting the program again brings it back.
#pragma once

#include "platform/app_builder.h"

namespace ruvo {

void handle_window_event(Window& window, WindowEvent& event);
void handle_run_event(const AppHandle& app, const RunEvent& event);

}  // namespace ruvo
