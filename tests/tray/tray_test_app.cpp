// The shell assembled as `run` assembles it, with two differences for the tray tests: no
// background update task, so every request the release server sees was started from the tray,
// and the release manifest at the address in RUVO_TEST_UPDATE_ENDPOINT.
#include <cstdlib>
#include <iostream>

#include "app/lifecycle.h"
#include "app/page_commands.h"
#include "app/run.h"
#include "base/translation.h"
#include "config/build_settings.h"
#include "config/compiled_config.h"
#include "shell_menus/setup_menu.h"
#include "shell_menus/setup_tray.h"
#include "window/setup_window.h"

using namespace ruvo;

int main() {
  use_translations(RUVO_LOCALE_DIR);
  const char* endpoint = std::getenv("RUVO_TEST_UPDATE_ENDPOINT");
  if (!endpoint) {
    std::cerr << "RUVO_TEST_UPDATE_ENDPOINT is not set" << std::endl;
    return 2;
  }
  auto config = config::compiled_config();
  if (!config) {
    std::cerr << config.error() << std::endl;
    return 2;
  }
  config.value().service_settings[std::string(service_names::updater)]["endpoints"] = {endpoint};

  std::unique_ptr<AppBuilder> builder = default_app_builder();
  for (ServiceRegistration& service : shell_services()) builder->service(std::move(service));
  builder
      ->setup([](App& app) -> Result<> {
        const auto open_in_browser = [&app](const std::string& url) { open_external_url(app, url); };
        if (auto window = setup_window(app, open_in_browser); !window) return window;
        if (auto tray = setup_tray(app); !tray) return tray;
        return setup_menu(app);
      })
      .on_window_event(handle_window_event)
      .page_commands(handle_page_command);
  if (!build::DEV_CA_PEM.empty()) builder->extra_trusted_ca(std::string(build::DEV_CA_PEM));
  auto built = builder->build(std::move(config).value());
  if (!built) {
    std::cerr << built.error() << std::endl;
    return 101;
  }
  if (built->handed_over()) return 0;
  built->application->run(handle_run_event);
}
