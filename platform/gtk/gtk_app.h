// The GTK backend's application: a GtkApplication on the main thread, single instance by its
// identifier, with the services, handlers and windows of the shell.
#pragma once

#include <gtk/gtk.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bridge/dispatch.h"
#include "bridge/event_listeners.h"
#include "bridge/event_queue.h"
#include "base/instance_lock.h"
#include "platform/app_builder.h"
#include "platform/gtk/gobject_ptr.h"
#include "services/window_geometry/window_geometry_gtk.h"

namespace ruvo::gtk {

class AppMenu;
class GtkTrayIcon;
class StatusAreaWatch;
class WebWindow;

struct AppParts {
  std::vector<ServiceRegistration> services;
  SetupHook setup;
  WindowEventHandler on_window_event;
  PageCommandTable page_commands;
  std::string extra_trusted_ca;
  std::vector<std::string> restart_arguments;
};

// Who holds the application's identifier on the session bus.
enum class Claim { ours, running_elsewhere };

class GtkApp final : public App {
 public:
  GtkApp(AppConfig config, AppParts parts);
  ~GtkApp() override;

  // Main thread: initialises GTK and claims the identifier, then sets up the runtime, the
  // services in order with their page commands, the quit action and the signals. When the program
  // already runs elsewhere, activates that instance instead and sets up nothing more.
  Result<Claim> start();
  [[noreturn]] void run(RunEventHandler on_run_event);

  // App
  const AppConfig& config() const override { return config_; }
  Runtime& runtime() override { return *runtime_; }
  Result<> emit(std::string_view event, const nlohmann::json& payload) override;
  void run_on_main_thread(std::function<void()> work) override;
  Window* get_window(std::string_view label) override;
  std::unique_ptr<WindowBuilder> window_builder(std::string label, ParsedUrl url) override;
  void open_with_default_handler(const std::string& url) override;
  void exit(int code) override;
  void restart(std::filesystem::path executable) override;
  Result<std::filesystem::path> resource_dir() override;
  Result<Image> load_image(const std::filesystem::path& path) override;
  Result<> set_menu(MenuBar menu) override;
  Result<TrayIcon*> add_tray_icon(TrayIconSettings settings) override;
  bool status_area_shown() const override;

  // For the backend's menus, on the main thread: the activation of an item of the app's own.
  void deliver_menu_event(const MenuEvent& event);
  // Main thread. Puts a page's menu in place of the application's menus, its own items going to
  // `on_item`, until `restore_own_menu` with the answered token, or another menu, replaces it.
  Result<std::uint64_t> show_page_menu(MenuBar menu,
                                       std::function<void(const std::string& id)> on_item);
  void restore_own_menu(std::uint64_t token);
  // The application's own menu as `set_menu` installed it.
  const std::optional<MenuBar>& own_menu() const { return own_menu_; }

  // For the backend's windows, on the main thread.
  Result<Window*> add_window(std::unique_ptr<WebWindow> window);
  // The application's own command table first, without the permission check; then the
  // services' commands through it.
  void dispatch(PageCall call);
  void deliver_window_event(Window& window, WindowEvent& event);
  // The window's document went away (a new one committed, or its web process ended): its
  // listeners and the native objects it made go with it.
  void page_replaced(const std::string& webview_label);
  bool title_bar_overlay_registered() const { return title_bar_overlay_registered_; }
  // Scripts that the services add to every page, at document start, in the top frame.
  const std::vector<std::string>& service_page_scripts() const { return service_page_scripts_; }
  std::vector<WebWindow*> web_windows() const;
  // For the services, while they are set up, on the main thread.
  EventListeners& listeners() { return listeners_; }
  // Delivers to the pages of the webview `label` only.
  void emit_to(const std::string& label, const std::string& event, const nlohmann::json& payload);
  void enable_title_bar_overlay() { title_bar_overlay_registered_ = true; }
  // Adds a script to every page, at document start, in the top frame.
  void add_page_script(std::string script) { service_page_scripts_.push_back(std::move(script)); }
  void set_geometry_store(std::unique_ptr<GeometryStore> store) { geometry_store_ = std::move(store); }

  // The window-geometry service, or null when it is not registered.
  const GeometryStore* geometry_store() const { return geometry_store_.get(); }
  // Restores the saved aspects of a window being built but for its visibility, and returns
  // them: the caller places a window that got no position and shows it once it is complete.
  std::optional<WindowGeometry> restore_geometry(const std::string& label, GtkWindow* window);
  // Saves the `aspects` of every window; nothing to do without the service.
  Result<> save_geometry(std::uint32_t aspects);
  const std::string& extra_trusted_ca() const { return parts_.extra_trusted_ca; }
  GtkApplication* application() const { return application_.get(); }

 private:
  std::shared_ptr<GtkApp> self() { return std::static_pointer_cast<GtkApp>(shared_from_this()); }

  // The steps of `start`, in order.
  Result<> init_gtk();
  Result<Claim> claim_identifier();
  void activate_running_instance();
  void remember_executable();
  Result<> set_up_services();
  void add_quit_action();
  void quit_on_signals();

  void on_activate();
  void request_quit();
  void flush_events();
  [[noreturn]] void finish();
  // Starts this executable again, detached, with the same arguments.
  void start_again();

  static void activate_cb(GApplication* application, gpointer self);

  AppConfig config_;
  AppParts parts_;
  std::unique_ptr<Runtime> runtime_;
  std::unique_ptr<CommandDispatch> dispatch_;
  EventListeners listeners_;
  // Held while this process holds, or is about to hold, the identifier on the bus.
  InstanceLock instance_lock_;
  GObjectPtr<GtkApplication> application_;
  std::map<std::string, std::unique_ptr<WebWindow>, std::less<>> windows_;
  RunEventHandler on_run_event_;
  bool title_bar_overlay_registered_ = false;
  std::vector<std::string> service_page_scripts_;
  std::unique_ptr<GeometryStore> geometry_store_;
  bool activated_ = false;
  bool restarting_ = false;
  std::filesystem::path restart_executable_;  // the running executable when empty
  int exit_code_ = 0;
  std::string executable_;

  EventQueue events_;

  std::unique_ptr<AppMenu> app_menu_;
  std::optional<MenuBar> own_menu_;
  std::uint64_t page_menus_shown_ = 0;
  std::uint64_t page_menu_token_ = 0;  // of the page's menu in place, 0 for the app's own
  std::unique_ptr<GtkTrayIcon> tray_icon_;
  std::unique_ptr<StatusAreaWatch> status_area_;
  MenuEventHandler on_menu_event_;
};

}  // namespace ruvo::gtk
