#include "app/run.h"
#include "updates/updater_settings.h"

namespace ruvo {

std::vector<ServiceRegistration> shell_services() {
  return {
      {service_names::title_bar_overlay, nlohmann::json::object()},
      // Every aspect is saved and restored, for every window, from the first restore on.
      {service_names::window_geometry,
       {{"state_flags",
         {"size", "position", "maximized", "visible", "decorations", "fullscreen"}},
        {"denylist", nlohmann::json::array()},
        {"skip_initial_state", nlohmann::json::array()}}},
      {service_names::url_opener, {{"open_links_on_click", true}}},
      {service_names::updater, nlohmann::json::object(), updates::check_updater_endpoints},
      {service_names::process, nlohmann::json::object()},
      {service_names::launch_at_login,
       {{"launcher", "launch_agent"}, {"args", nlohmann::json::array()}}},
  };
}

}  // namespace ruvo
