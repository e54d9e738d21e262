/*
 * Connects shared command groups to this backend by collecting the configuration, folders and
 * environment they need and passing these in at registration. The page commands themselves are
 * answered later, through the dispatcher.
 */
#include <glib.h>

#include <filesystem>
#include <system_error>

#include "platform/app_commands.h"
#include "platform/gtk/service_commands.h"
#include "platform/launch_at_login.h"
#include "platform/path_commands.h"

namespace ruvo::gtk {

void add_core_commands(CommandDispatch& dispatch, App& app, EventListeners& listeners) {
  const AppConfig& config = app.config();
  add_app_info_commands(dispatch, AppIdentity{config.product_name, config.version,
                                              config.identifier, config.bundle_type});
  add_app_listener_commands(dispatch, listeners);
  add_resources_commands(dispatch);
  add_unbuilt_service_commands(dispatch, config.permissions);
  // Read once: the program's folder does not move while it runs.
  auto resources = app.resource_dir();
  // The resource folder's text is captured once, while the user's folders are looked up each time
  // the function is called. A failed resource lookup leaves that text empty.
  add_path_commands(
      dispatch,
      [resources = resources ? resources->string() : std::string()] {
        return session_user_folders(resources);
      },
      config.identifier);
}

void add_launch_at_login_service(CommandDispatch& dispatch, const AppConfig& config) {
  const char* config_home = g_getenv("XDG_CONFIG_HOME");
  // The kernel's link names the running file by its canonical path.
  std::error_code error;
  std::filesystem::path executable = std::filesystem::canonical("/proc/self/exe", error);
  // With the error_code form, canonical reports failure instead of throwing, and an empty path is
  // passed on. An unset XDG_CONFIG_HOME goes in as an empty string.
  add_launch_at_login_commands(
      dispatch, LaunchAtLogin(autostart_folder(config_home ? config_home : "", g_get_home_dir()),
                              config.product_name, error ? std::filesystem::path() : executable));
}

}  // namespace ruvo::gtk
