#include "app/run.h"
#include "config/compiled_config.h"
#include "updates/updater_settings.h"

namespace ruvo {
namespace {

// Links on click, and the further link schemes of the build when it lists any.
nlohmann::json url_opener_settings() {
  nlohmann::json settings = {{"open_links_on_click", true}};
  if (const auto& extra = config::link_schemes().extra(); !extra.empty()) {
    settings["extra_link_schemes"] = extra;
  }
  return settings;
}

}  // namespace

std::vector<ServiceRegistration> shell_services() {
  return {
      {service_names::title_bar_overlay, nlohmann::json::object()},
      // Every aspect is saved and restored, for every window, from the first restore on.
      {service_names::window_geometry,
       {{"state_flags",
         {"size", "position", "maximized", "visible", "decorations", "fullscreen"}},
        {"denylist", nlohmann::json::array()},
        {"skip_initial_state", nlohmann::json::array()}}},
      {service_names::url_opener, url_opener_settings()},
      {service_names::updater, nlohmann::json::object(), updates::check_updater_endpoints},
      {service_names::process, nlohmann::json::object()},
      {service_names::launch_at_login,
       {{"launcher", "launch_agent"}, {"args", nlohmann::json::array()}}},
  };
}

}  // namespace ruvo
