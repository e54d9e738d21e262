// The set-up hook: runs once when the event loop is ready.
#pragma once

#include "base/result.h"
#include "platform/app.h"

namespace ruvo {

// Creates the window, the tray icon and the menu bar, in that order, then starts the
// background update task; the first step that fails ends the hook with its error.
Result<> setup_app(App& app);

}  // namespace ruvo
