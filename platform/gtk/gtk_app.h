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
#include "platform/gtk/window_parts.h"

namespace ruvo::gtk {

class AppMenu;
class GtkApp;
class GtkTrayIcon;
class StatusAreaWatch;
class TitleAreaMenu;
class WebWindow;

// What the program adds to the backend while the application starts: the page command groups
// of the registered services and of every application, and through the application's hooks
// the parts of every window and the work at exit.
using Composition = std::function<Result<>(GtkApp& app, CommandDispatch& dispatch,
                                           const std::vector<ServiceRegistration>& services)>;

struct AppParts {
  Composition compose;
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
  Result<> set_title_area_menu(std::vector<MenuItem> items) override;
  void notify(const std::string& id, const std::string& title, const std::string& body) override;

  // Hooks for the program's parts, while the application starts, on the main thread.
  WindowHooks& window_hooks() { return window_hooks_; }
  // Runs when the event loop has ended, before the windows go, in the order added.
  void at_exit(std::function<void()> work) { at_exit_.push_back(std::move(work)); }
  EventListeners& listeners() { return listeners_; }

  // Main thread: delivers to the pages of the webview `label` only.
  void emit_to(const std::string& label, const std::string& event, const nlohmann::json& payload);
  // Main thread: the window with this label, or null; every window.
  WebWindow* web_window(std::string_view label) const;
  std::vector<WebWindow*> web_windows() const;

  // For the backend's menus, on the main thread: the activation of an item of the app's own.
  void deliver_menu_event(const MenuEvent& event);
  // Main thread. Shows `menu` in place of the application's own menus, its own items going to
  // `on_item`, until `show_own_menu` or `set_menu`.
  Result<> show_menu_bar(MenuBar menu, std::function<void(const std::string& id)> on_item);
  void show_own_menu();
  // The application's own menu as `set_menu` installed it.
  const std::optional<MenuBar>& own_menu() const { return own_menu_; }
  // The menu of the windows' own title area, for the controls that open it.
  TitleAreaMenu& title_area_menu();

  // For the backend's windows, on the main thread.
  Result<Window*> add_window(std::unique_ptr<WebWindow> window);
  // The application's own command table first, without the permission check; then the
  // services' commands through it.
  void dispatch(PageCall call);
  void deliver_window_event(Window& window, WindowEvent& event);
  // The window's document went away (a new one committed, or its web process ended): its
  // listeners and the native objects it made go with it.
  void page_replaced(const std::string& webview_label);
  const std::string& extra_trusted_ca() const { return parts_.extra_trusted_ca; }
  GtkApplication* application() const { return application_.get(); }

 private:
  std::shared_ptr<GtkApp> self() { return std::static_pointer_cast<GtkApp>(shared_from_this()); }

  // The steps of `start`, in order.
  Result<> init_gtk();
  Result<Claim> claim_identifier();
  void activate_running_instance();
  void remember_executable();
  Result<> compose();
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
  WindowHooks window_hooks_;
  std::vector<std::function<void()>> at_exit_;
  bool activated_ = false;
  bool restarting_ = false;
  std::filesystem::path restart_executable_;  // the running executable when empty
  int exit_code_ = 0;
  std::string executable_;

  EventQueue events_;

  std::unique_ptr<AppMenu> app_menu_;
  std::optional<MenuBar> own_menu_;
  std::unique_ptr<GtkTrayIcon> tray_icon_;
  std::unique_ptr<TitleAreaMenu> title_area_menu_;
  std::unique_ptr<StatusAreaWatch> status_area_;
  MenuEventHandler on_menu_event_;
};

}  // namespace ruvo::gtk
