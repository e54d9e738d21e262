#include "app/setup_app.h"

#include "app/page_commands.h"
#include "base/startup_trace.h"
#include "shell_menus/setup_menu.h"
#include "shell_menus/setup_tray.h"
#include "updates/setup_updater.h"
#include "window/setup_window.h"

namespace ruvo {

Result<> setup_app(App& app) {
  // What a page wanted to open in a second window goes to the browser instead.
  const auto open_in_browser = [&app](const std::string& url) { open_external_url(app, url); };
  {
    StartupStep step("window");
    if (auto window = setup_window(app, open_in_browser); !window) return window;
  }
  {
    StartupStep step("tray");
    if (auto tray = setup_tray(app); !tray) return tray;
  }
  {
    StartupStep step("menu");
    if (auto menu = setup_menu(app); !menu) return menu;
  }
  StartupStep step("updater");
  // Detached: nothing waits for the update task and nothing learns of its end.
  AppHandle handle = app.shared_from_this();
  app.runtime().spawn([handle] { updates::setup_updater(handle); });
  return success();
}

}  // namespace ruvo
