#include "app/setup_app.h"

#include "menu/setup_menu.h"
#include "menu/setup_tray.h"
#include "updates/setup_updater.h"
#include "window/setup_window.h"

namespace ruvo {

Result<> setup_app(App& app) {
  if (auto window = setup_window(app); !window) return window;
  if (auto tray = setup_tray(app); !tray) return tray;
  if (auto menu = setup_menu(app); !menu) return menu;
  // Detached: nothing waits for the update task and nothing learns of its end.
  AppHandle handle = app.shared_from_this();
  app.runtime().spawn([handle] { setup_updater(handle); });
  return success();
}

}  // namespace ruvo
