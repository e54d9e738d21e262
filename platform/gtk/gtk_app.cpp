#include "platform/gtk/gtk_app.h"

#include <glib-unix.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "base/startup_trace.h"
#include "platform/gtk/builders.h"
#include "platform/gtk/compat.h"
#include "platform/gtk/images.h"
#include "platform/gtk/main_loop.h"
#include "platform/gtk/native_menus/app_menu.h"
#include "platform/gtk/native_menus/title_area_menu.h"
#include "platform/gtk/status_area_watch.h"
#include "platform/gtk/tray_icon.h"
#include "platform/gtk/web_window.h"
#include "platform/gtk/website_data.h"

namespace ruvo::gtk {

GtkApp::GtkApp(AppConfig config, AppParts parts)
    : config_(std::move(config)), parts_(std::move(parts)) {}

GtkApp::~GtkApp() {
  // The pages' objects go while the menus and the bus they may hand back to are still here.
  for (auto& [label, window] : windows_) window->resources().clear();
}

Result<Claim> GtkApp::start() {
  {
    StartupStep step("gtk");
    RUVO_TRY(init_gtk());
  }
  // The web context starts WebKit's network process, which then gets ready while the
  // application registers on the bus and GTK loads its theme, rather than after; the page's
  // request goes out that much sooner. A start that finds another instance has made it for
  // nothing, and that is rare: the launcher hands such starts over before the shell runs.
  app_web_context(config_.identifier);
  // Taken before the name, so that while this instance holds the name, the launcher finds the
  // lock held and hands its starts over.
  instance_lock_ = InstanceLock::take(config_.identifier.c_str());
  auto claim = [this] {
    StartupStep step("bus name");
    return claim_identifier();
  }();
  if (!claim) return claim;
  if (claim.value() == Claim::running_elsewhere) {
    instance_lock_ = {};
    activate_running_instance();
    return claim;
  }
  remember_executable();
  // Asked from the start: the window's first close request needs the answer.
  if (GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(application_.get()))) {
    status_area_ = std::make_unique<StatusAreaWatch>(
        bus, [this](bool shown) { title_area_menu().set_status_area_shown(shown); });
  }
  {
    StartupStep step("worker pool");
    runtime_ = std::make_unique<Runtime>();
  }
  {
    StartupStep step("services");
    RUVO_TRY(compose());
  }
  g_signal_connect(application_.get(), "activate", G_CALLBACK(activate_cb), this);
  add_quit_action();
  quit_on_signals();
  return Claim::ours;
}

Result<> GtkApp::init_gtk() {
  // Screen readers announce the application by this name, not by its executable's.
  g_set_prgname(config_.product_name.c_str());
  if (gtk_init_check(nullptr, nullptr)) {
    // The windows' class is the desktop entry's StartupWMClass: desktops group them with
    // the launcher that started the program.
    gdk_set_program_class(config_.identifier.c_str());
    return success();
  }
  const char* display = g_getenv("DISPLAY");
  return failure(std::string("failed to initialise GTK: cannot open display ") +
                 (display ? display : "(DISPLAY is not set)"));
}

Result<Claim> GtkApp::claim_identifier() {
  if (!g_application_id_is_valid(config_.identifier.c_str())) {
    return failure("invalid application identifier " + config_.identifier);
  }
  application_ = GObjectPtr<GtkApplication>::adopt(
      gtk_application_new(config_.identifier.c_str(), compat::application_flags));
  GErrorPtr error;
  if (!g_application_register(G_APPLICATION(application_.get()), nullptr, error.out())) {
    return failure(std::string("cannot register the application: ") + error.message());
  }
  return g_application_get_is_remote(G_APPLICATION(application_.get())) ? Claim::running_elsewhere
                                                                         : Claim::ours;
}

void GtkApp::activate_running_instance() {
  g_application_activate(G_APPLICATION(application_.get()));
  // The activation must have left before this process ends.
  if (GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(application_.get()))) {
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  }
}

void GtkApp::remember_executable() {
  // Read now: once an update has replaced the file, the link names a deleted one.
  GCharPtr executable(g_file_read_link("/proc/self/exe", nullptr));
  if (executable.get()) executable_ = executable.get();
}

Result<> GtkApp::compose() {
  dispatch_ = std::make_unique<CommandDispatch>(config_.permissions,
                                                config_.locations.frontend_location);
  if (!parts_.compose) return success();
  return parts_.compose(*this, *dispatch_, parts_.services);
}

void GtkApp::dispatch(PageCall call) {
  route_page_call(parts_.page_commands, shared_from_this(), *dispatch_, std::move(call));
}

void GtkApp::add_quit_action() {
  auto quit = GObjectPtr<GSimpleAction>::adopt(g_simple_action_new("quit", nullptr));
  g_signal_connect_swapped(quit.get(), "activate",
                           G_CALLBACK(+[](GtkApp* self) { self->request_quit(); }), this);
  g_action_map_add_action(G_ACTION_MAP(application_.get()), G_ACTION(quit.get()));
  const char* quit_accels[] = {"<Primary>q", nullptr};
  gtk_application_set_accels_for_action(application_.get(), "app.quit", quit_accels);
}

void GtkApp::quit_on_signals() {
  for (const int signal_number : {SIGINT, SIGTERM}) {
    g_unix_signal_add(signal_number, +[](gpointer self) -> gboolean {
      static_cast<GtkApp*>(self)->request_quit();
      return G_SOURCE_CONTINUE;
    }, this);
  }
}

void GtkApp::run(RunEventHandler on_run_event) {
  on_run_event_ = std::move(on_run_event);
  // The application lives while the process runs, even with every window hidden.
  g_application_hold(G_APPLICATION(application_.get()));
  g_application_run(G_APPLICATION(application_.get()), 0, nullptr);
  finish();
}

void GtkApp::activate_cb(GApplication*, gpointer self) { static_cast<GtkApp*>(self)->on_activate(); }

void GtkApp::on_activate() {
  const AppHandle handle = shared_from_this();
  if (activated_) {
    bool visible = false;
    for (const auto& [label, window] : windows_) {
      visible = visible || window->is_visible();
    }
    if (on_run_event_) on_run_event_(handle, RunEvent{RunEventKind::reopen, visible, {}});
    return;
  }
  activated_ = true;
  if (parts_.setup) {
    Result<> setup = success();
    try {
      setup = parts_.setup(*this);
    } catch (const std::exception& error) {
      setup = failure(error.what());
    }
    if (!setup) {
      std::cerr << setup_failure_text << setup.error() << std::endl;
      std::fflush(nullptr);
      _exit(setup_failure_status);
    }
  }
  if (on_run_event_) on_run_event_(handle, RunEvent{RunEventKind::ready, false, {}});
}

void GtkApp::request_quit() {
  if (on_run_event_) {
    on_run_event_(shared_from_this(), RunEvent{RunEventKind::exit_requested, false, exit_code_});
  }
  g_application_quit(G_APPLICATION(application_.get()));
}

void GtkApp::finish() {
  if (on_run_event_) {
    on_run_event_(shared_from_this(), RunEvent{RunEventKind::exit, false, exit_code_});
  }
  // Every end of the loop passes here: a quit, a restart, SIGTERM or SIGINT.
  for (const auto& work : at_exit_) work();
  windows_.clear();
  // The new process's launcher must find no instance: the name is already given up.
  instance_lock_ = {};
  if (restarting_) start_again();
  std::fflush(nullptr);
  _exit(restarting_ ? 0 : exit_code_);
}

void GtkApp::start_again() {
  // The identifier was given up when the loop ended, so the new process claims it.
  std::string executable = restart_executable_.empty() ? executable_ : restart_executable_.string();
  if (executable.empty()) {
    std::cerr << "restart failed: the program's own path is unknown" << std::endl;
    return;
  }
  GErrorPtr error;
  std::vector<char*> argv{executable.data()};
  for (std::string& argument : parts_.restart_arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr,
                     error.out())) {
    std::cerr << "restart failed: " << error.message() << std::endl;
  }
}

Result<> GtkApp::emit(std::string_view event, const nlohmann::json& payload) {
  // Events emitted together reach the page in few script runs.
  if (events_.push({std::string(event), payload, std::nullopt})) {
    run_on_main_thread([self = self()] { self->flush_events(); });
  }
  return success();
}

void GtkApp::emit_to(const std::string& label, const std::string& event,
                     const nlohmann::json& payload) {
  if (events_.push({event, payload, label})) {
    run_on_main_thread([self = self()] { self->flush_events(); });
  }
}

void GtkApp::flush_events() {
  EventQueue::Batch batch = events_.take();
  if (batch.more) {
    // The rest of a burst waits for the next main-loop iteration, after input and drawing.
    post_to_main_loop([self = self()] { self->flush_events(); }, G_PRIORITY_DEFAULT_IDLE);
  }
  for (const auto& [label, window] : windows_) {
    if (listeners_.empty(label)) continue;
    nlohmann::json deliveries = nlohmann::json::array();
    for (const QueuedEvent& event : batch.events) {
      if (event.target && *event.target != label) continue;
      auto listeners = listeners_.of(label, event.name);
      if (!listeners.empty()) deliveries.push_back(event_delivery(event.name, event.payload, listeners));
    }
    if (deliveries.empty()) continue;
    const std::string text =
        deliveries.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // A JSON string is a JavaScript string literal.
    window->run_in_bridge_world("__ruvo_deliver(" +
                                nlohmann::json(text).dump(-1, ' ', false,
                                                          nlohmann::json::error_handler_t::replace) +
                                ")");
  }
}

void GtkApp::run_on_main_thread(std::function<void()> work) {
  post_to_main_loop(std::move(work));
}

Window* GtkApp::get_window(std::string_view label) { return web_window(label); }

WebWindow* GtkApp::web_window(std::string_view label) const {
  const auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second.get();
}

std::unique_ptr<WindowBuilder> GtkApp::window_builder(std::string label, ParsedUrl url) {
  return make_window_builder(*this, std::move(label), std::move(url));
}

Result<Window*> GtkApp::add_window(std::unique_ptr<WebWindow> window) {
  Window* added = window.get();
  windows_.emplace(window->label(), std::move(window));
  return added;
}

std::vector<WebWindow*> GtkApp::web_windows() const {
  std::vector<WebWindow*> windows;
  for (const auto& [label, window] : windows_) windows.push_back(window.get());
  return windows;
}

void GtkApp::deliver_window_event(Window& window, WindowEvent& event) {
  if (parts_.on_window_event) parts_.on_window_event(window, event);
}

void GtkApp::page_replaced(const std::string& webview_label) {
  listeners_.clear(webview_label);
  const auto window = windows_.find(webview_label);
  if (window != windows_.end()) window->second->resources().clear();
}

// The bundle is the folder that holds the executable; its resources lie beside it.
Result<std::filesystem::path> GtkApp::resource_dir() {
  if (executable_.empty()) return failure("the program's own path is unknown");
  return std::filesystem::path(executable_).parent_path();
}

Result<Image> GtkApp::load_image(const std::filesystem::path& path) { return load_image_file(path); }

void GtkApp::open_with_default_handler(const std::string& url) {
  g_app_info_launch_default_for_uri_async(url.c_str(), nullptr, nullptr, nullptr, nullptr);
}

void GtkApp::exit(int code) {
  run_on_main_thread([self = self(), code] {
    self->exit_code_ = code;
    self->request_quit();
  });
}

void GtkApp::restart(std::filesystem::path executable) {
  run_on_main_thread([self = self(), executable = std::move(executable)] {
    self->restarting_ = true;
    self->restart_executable_ = executable;
    self->request_quit();
  });
}

}  // namespace ruvo::gtk
