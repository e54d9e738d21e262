// The window's and the application's lifecycle: a close request hides the window, starting
// the program again brings it back.
#pragma once

#include "platform/application.h"

namespace ruvo {

inline constexpr const char* main_window_label = "main";

void handle_window_event(Window& window, WindowEvent& event);
void handle_run_event(const AppHandle& app, const RunEvent& event);

// Un-minimises, shows and focuses the window "main" if it exists; each request's failure is
// dropped and the next request is still made.
void bring_main_window_forward(App& app);

}  // namespace ruvo
