/*
 * Wires page commands and web features into a GTK application through one entry point,
 * add_program_parts. Each registration's name is looked up in a fixed table of set-up functions,
 * which receive the app, the shared dispatch and the registration's settings. Once all
 * registrations have passed, the command groups that need no registration are added, then a hook
 * that builds the web features for a view. Lambdas handed out along the way hold the app by
 * reference, so it must outlive the dispatch and the hooks.
 */
#include "app/gtk_parts.h"

#include <map>
#include <string_view>

#include "platform/gtk/builders.h"
#include "platform/gtk/gtk_app.h"
#include "platform/gtk/images.h"
#include "platform/gtk/web_window.h"
#include "services/app/app_commands.h"
#include "services/event/event_commands.h"
#include "services/image/image_commands.h"
#include "services/launch_at_login/launch_at_login.h"
#include "services/page_menus/menu_gtk.h"
#include "services/opener/opener_service_gtk.h"
#include "services/path/path_commands.h"
#include "services/process/process_commands.h"
#include "services/resources/resources_commands.h"
#include "services/resources/resources_gtk.h"
#include "services/title_bar_overlay/title_bar_overlay_gtk.h"
#include "services/tray/tray_gtk.h"
#include "services/webview/webview_commands_gtk.h"
#include "services/window/window_commands_gtk.h"
#include "services/window_geometry/window_geometry_service_gtk.h"
#include "web_features/web_features.h"

namespace ruvo::gtk {
namespace {

using ServiceSetup = void (*)(GtkApp& app, CommandDispatch& dispatch,
                              const nlohmann::json& settings);

// The services an application may register, by the name its registration gives.
const std::map<std::string_view, ServiceSetup> registrable_services = {
    {service_names::title_bar_overlay, add_title_bar_overlay_service},
    {service_names::window_geometry, add_window_geometry_service},
    {service_names::url_opener, add_opener_service},
    // The update service has no page commands: the shell's own code updates.
    {service_names::updater, [](GtkApp&, CommandDispatch&, const nlohmann::json&) {}},
    {service_names::process,
     [](GtkApp& app, CommandDispatch& dispatch, const nlohmann::json&) {
       add_process_commands(dispatch, app);
     }},
    {service_names::launch_at_login,
     [](GtkApp& app, CommandDispatch& dispatch, const nlohmann::json&) {
       // The settings parameter stays unnamed because only the product name is passed on.
       add_launch_at_login_service(dispatch, app.config().product_name);
     }},
};

// The commands with which pages make native objects, each kept in the caller's window.
void add_native_object_commands(GtkApp& app, CommandDispatch& dispatch,
                                const Result<std::filesystem::path>& resource_dir) {
  // All four groups get this same lookup, so an object that one group stores in a window's table
  // can be found there by the others.
  const ResourceTableOf table_of = window_resources(app);
  add_resources_commands(dispatch, table_of);
  // The folder is passed as a Result, error included, so failing to find it does not stop the
  // set-up.
  add_image_commands(dispatch, {.table_of = table_of, .decode = decode_image,
                                .resource_dir = resource_dir});
  add_menu_commands(dispatch, menu_service_gtk(app, {.table_of = table_of,
                                                     .app_name = app.config().product_name}));
  add_tray_commands(dispatch, {.table_of = table_of, .make = page_tray_icons(app)});
}

void add_common_services(GtkApp& app, CommandDispatch& dispatch) {
  const AppConfig& config = app.config();
  add_event_commands(
      dispatch, app.listeners(),
      [&app](const std::string& event, const nlohmann::json& payload) {
        (void)app.emit(event, payload);
      },
      [&app](const std::string& label, const std::string& event, const nlohmann::json& payload) {
        app.emit_to(label, event, payload);
      });
  add_app_commands(dispatch,
                   AppIdentity{config.product_name, config.version, config.identifier,
                               config.bundle_type},
                   app.listeners());
  // Read once: the program's folder does not move while it runs.
  auto resources = app.resource_dir();
  add_native_object_commands(app, dispatch, resources);
  // Unlike the image commands, this group gets an empty string when the folder lookup failed. The
  // lambda keeps its own copy of the text because the local result is gone once this function
  // returns.
  add_path_commands(
      dispatch,
      [resources = resources ? resources->string() : std::string()] {
        return session_user_folders(resources);
      },
      config.identifier);
  add_window_commands(dispatch, app);
  add_webview_commands(dispatch, app);
}

}  // namespace

Result<> add_program_parts(GtkApp& app, CommandDispatch& dispatch,
                           const std::vector<ServiceRegistration>& services) {
  for (const ServiceRegistration& service : services) {
    // The check runs before the name is looked up, so a failing check is reported even for an
    // unknown name. Registrations without a check skip this; the updater's entry in shell_services
    // carries one.
    if (service.initialise) RUVO_TRY(service.initialise(app.config()));
    const auto setup = registrable_services.find(service.name);
    // Services earlier in the list are already set up by now, and nothing is rolled back.
    if (setup == registrable_services.end()) return failure("unknown service " + service.name);
    setup->second(app, dispatch, service.settings);
  }
  add_common_services(app, dispatch);
  // The start URL is read from the window's settings when the hook runs, not here.
  app.window_hooks().view_parts.push_back([&app](const ViewSite& site) {
    return std::make_unique<WebFeatures>(app, site.view, site.bars_below,
                                         site.window.settings().url.text);
  });
  return success();
}

}  // namespace ruvo::gtk

namespace ruvo {

// Lets run_with_page_commands obtain a builder without naming GTK; add_program_parts travels as a
// callback.
std::unique_ptr<AppBuilder> default_app_builder() {
  return gtk::app_builder(gtk::add_program_parts);
}

}  // namespace ruvo
