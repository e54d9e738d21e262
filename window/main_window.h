// The one application window, "main": every part of the shell finds it by this label.
#pragma once

#include "config/permissions.h"
#include "platform/app.h"

namespace ruvo {

using config::main_window_label;

// Un-minimises, shows and focuses the window "main" if it exists; each request's failure is
// dropped and the next request is still made.
void bring_main_window_forward(App& app);

}  // namespace ruvo
