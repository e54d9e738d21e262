// The GTK backend's application: a GtkApplication on the main thread, single instance by its
// identifier, with the services, handlers and windows of the shell.
#pragma once

#include <gtk/gtk.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/application.h"
#include "platform/dispatch.h"
#include "platform/event_listeners.h"
#include "platform/event_queue.h"
#include "platform/gtk/gobject_ptr.h"

namespace ruvo::gtk {

class WebWindow;

struct AppParts {
  std::vector<ServiceRegistration> services;
  SetupHook setup;
  WindowEventHandler on_window_event;
  PageCommandTable page_commands;
  std::string extra_trusted_ca;
};

class GtkApp final : public App {
 public:
  GtkApp(AppConfig config, AppParts parts);
  ~GtkApp() override;

  // Main thread: initialises GTK, claims the identifier (or hands over and exits) and the
  // services, in order.
  Result<> start();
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

  // For the backend's windows, on the main thread.
  Result<Window*> add_window(std::unique_ptr<WebWindow> window);
  void dispatch(PageCall call) const { dispatch_->dispatch(std::move(call)); }
  void deliver_window_event(Window& window, WindowEvent& event);
  void page_replaced(const std::string& webview_label) { listeners_.clear(webview_label); }
  bool title_bar_overlay_registered() const { return title_bar_overlay_registered_; }
  const std::string& extra_trusted_ca() const { return parts_.extra_trusted_ca; }
  GtkApplication* application() const { return application_.get(); }

 private:
  std::shared_ptr<GtkApp> self() { return std::static_pointer_cast<GtkApp>(shared_from_this()); }
  Result<> init_service(const ServiceRegistration& service);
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
  GObjectPtr<GtkApplication> application_;
  std::map<std::string, std::unique_ptr<WebWindow>, std::less<>> windows_;
  RunEventHandler on_run_event_;
  bool title_bar_overlay_registered_ = false;
  bool activated_ = false;
  bool restarting_ = false;
  std::filesystem::path restart_executable_;  // the running executable when empty
  int exit_code_ = 0;
  std::string executable_;

  EventQueue events_;
};

}  // namespace ruvo::gtk
